// snapshot: runs a program on a private virtual display, saves a frame of
// its window as a PNG and ends it with the quit key q. Used by scripts/run
// when no display is available, and for the README's pictures.
//
//   snapshot [--title TITLE] [--size WxH] [--keys KEYS] OUTPUT.png PROGRAM [ARGUMENT...]
//                          the picture, once unchanged for 250 ms after
//                          typing KEYS if given (they must change the
//                          picture); exit status of the program, started
//                          from the current folder. Its window is titled
//                          TITLE, by default that of this project's
//                          program named by PROGRAM or an ARGUMENT (wine
//                          lit-cube.exe); it keeps its own size unless
//                          --size gives one.
//   snapshot --probe       exit 0 if $DISPLAY can be opened, 1 if not
//
// Keys are typed through XTEST, as a keyboard types them, so that Shift
// reaches programs that ignore the state of sent events (wine's).
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native_backend.h"
#include "waits.h"
#include "xdisplay.h"
#include "xtest_keys.h"

namespace {

const char* const Usage =
    "usage: snapshot [--title TITLE] [--size WxH] [--keys KEYS] OUTPUT.png PROGRAM [ARGUMENT...]\n"
    "       snapshot --probe\n"
    "  KEYS: characters as typed (Shift for upper case), {NAME} for a named key\n"
    "  ({Left}, {Escape}, {Enter}, {F1}, or any X key name), {{ for {:\n"
    "  --keys \"r{Left}{Escape}\"\n";

int probe() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 1;
    XCloseDisplay(d);
    return 0;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "snapshot: %s\n", message.c_str());
    return 1;
}

int usage(const std::string& message) {
    std::fprintf(stderr, "snapshot: %s\n%s", message.c_str(), Usage);
    return 1;
}

// One key of --keys: a character, or the name of a key.
struct Key {
    char character;
    std::string name;  // empty for a character
};

std::optional<std::vector<Key>> parseKeys(const std::string& text) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') {
            keys.push_back({text[i], ""});
        } else if (i + 1 < text.size() && text[i + 1] == '{') {
            keys.push_back({'{', ""});
            ++i;
        } else {
            const std::size_t end = text.find('}', i);
            if (end == std::string::npos || end == i + 1) return {};
            keys.push_back({0, text.substr(i + 1, end - i - 1)});
            i = end;
        }
    }
    return keys;
}

// WIDTHxHEIGHT, each at least 1, wholly on the private display's screen.
bool parseSize(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const auto number = [](const std::string& digits, int most, int& out) {
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out = std::atoi(digits.c_str());
        return out >= 1 && out <= most;
    };
    return number(text.substr(0, x), ScreenWidth - WindowOrigin, width) &&
           number(text.substr(x + 1), ScreenHeight - WindowOrigin, height);
}

// The title of this project's program that one of the words names, as a
// path, a launcher or a Windows executable.
std::optional<std::string> knownTitle(const std::vector<std::string>& command) {
    for (std::string word : command) {
        word = word.substr(word.find_last_of("/\\") + 1);
        if (word.size() > 4 && word.compare(word.size() - 4, 4, ".exe") == 0)
            word.resize(word.size() - 4);
        for (const Program& program : Programs)
            if (word == program.name) return std::string(program.title);
    }
    return {};
}

bool flat(const Image& img) {
    for (const Rgb& p : img.pixels)
        if (p != img.pixels.front()) return false;
    return true;
}

// A picture that passes `accept`, waited for as long as the program runs.
std::optional<Image> frameWhere(ViewerDriver& viewer,
                                const std::function<bool(const Image&)>& accept) {
    return waitForImage([&] { return viewer.grab(); }, accept, Patience, nullptr,
                        [&] { return viewer.running(); });
}

// How long a frame must stay the same to count as still: a dozen of the lit
// cube's 20 ms steps. Two grabs in a row can fall within one step of a
// program that moves, more so when a loaded machine delays its steps.
const std::chrono::milliseconds Hold(250);

// A frame that has stayed the same for Hold, is drawn (a window starts out
// one flat colour) and differs from `unlike`.
std::optional<Image> stillFrame(ViewerDriver& viewer, const Image& unlike = Image()) {
    return waitForStill([&] { return viewer.grab(); }, Hold, Patience,
                        [&](const Image& img) { return !flat(img) && img != unlike; },
                        [&] { return viewer.running(); });
}

// Why a key could not be typed; empty once all are.
std::string typeKeys(ViewerDriver& viewer, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        if (key.name.empty()) {
            if (!viewer.sendKey(static_cast<unsigned char>(key.character))) return viewer.error();
        } else if (!viewer.namedKeys()) {
            return "this backend types no named keys";
        } else if (!viewer.namedKeys()->sendNamedKey(key.name)) {
            return viewer.error();
        }
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return probe();
    std::optional<std::string> title;
    std::string keyText;
    int width = 0, height = 0;  // the window's own
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
        const std::string option = argv[arg];
        if (option != "--title" && option != "--size" && option != "--keys")
            return usage("no option " + option);
        if (arg + 1 >= argc) return usage(option + " needs a value");
        const std::string value = argv[arg + 1];
        if (option == "--title") {
            title = value;
        } else if (option == "--keys") {
            keyText = value;
        } else if (!parseSize(value, width, height)) {
            return usage("--size takes WIDTHxHEIGHT, at most " +
                         std::to_string(ScreenWidth - WindowOrigin) + "x" +
                         std::to_string(ScreenHeight - WindowOrigin) + ", not " + value);
        }
    }
    if (argc - arg < 2) return usage("an output file and a program are needed");
    const std::string output = argv[arg];
    const std::vector<std::string> command(argv + arg + 1, argv + argc);
    const std::optional<std::vector<Key>> keys = parseKeys(keyText);
    if (!keys) return usage("a { in --keys opens no key name: " + keyText);
    if (!title) title = knownTitle(command);
    if (!title)
        return usage("the title of " + command.front() +
                     "'s window is not known: name it with --title TITLE");

    NativeProgram program{command.front(), ".", *title,
                          std::vector<std::string>(command.begin() + 1, command.end())};
    const NativeBackend backend(std::move(program), {}, xtestKeys);
    StartedViewer started = backend.start(ViewerStart{".", {}});
    if (!started) return failure(started.error);
    ViewerDriver& viewer = *started.driver;
    if (!viewer.openWindow(width, height, Patience))
        return failure(viewer.error() + "\n" + viewer.stderrText());

    // Before keys the first frame need only be drawn: a program that moves on
    // its own (the lit cube turns every 20 ms) is still only once they stop it.
    std::optional<Image> frame =
        keys->empty() ? stillFrame(viewer)
                      : frameWhere(viewer, [](const Image& img) { return !flat(img); });
    if (frame && !keys->empty()) {
        const std::string why = typeKeys(viewer, *keys);
        if (!why.empty()) return failure(why);
        // The keys' frame: still, and unlike the first one.
        frame = stillFrame(viewer, *frame);
    }
    if (!frame || !writePng(*frame, output)) {
        std::fprintf(stderr, "snapshot: no frame could be saved to %s\n", output.c_str());
        if (const std::optional<int> code = viewer.waitExit(std::chrono::milliseconds(0)))
            std::fprintf(stderr, "snapshot: the program ended with status %d; it said:\n%s", *code,
                         viewer.stderrText().c_str());
        return 1;
    }
    std::printf("%s saved to %s\n", keys->empty() ? "first frame" : "frame after the keys",
                output.c_str());

    viewer.sendKey('q');
    const std::optional<int> code = viewer.waitExit(Patience);
    if (!code) return failure("the program did not end on q");
    std::fputs(viewer.stderrText().c_str(), stderr);
    std::printf("the program ended with status %d\n", *code);
    return *code;
}
