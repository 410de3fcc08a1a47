// snapshot: runs a program on a private virtual display, saves a frame of
// its window as a PNG and ends it with the quit key q. Used by scripts/run
// when no display is available, and for the README's pictures.
//
//   snapshot [--title TITLE] [--size WxH] [--keys KEYS [--beside]]
//            OUTPUT.png PROGRAM [ARGUMENT...]
//                          the picture, once unchanged for 250 ms after
//                          typing KEYS if given (they must change the
//                          picture); exit status of the program, started
//                          from the current folder. Its window is titled
//                          TITLE, by default that of this project's
//                          program named by PROGRAM or an ARGUMENT (wine
//                          lit-cube.exe); it keeps its own size unless
//                          --size gives one. With --beside, the frame
//                          before the keys and the one after them side by
//                          side, the keys free to change nothing.
//   snapshot --probe       exit 0 if $DISPLAY can be opened, 1 if not
//
// Keys are typed through XTEST, as a keyboard types them, so that Shift
// reaches programs that ignore the state of sent events (wine's).
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "key_text.h"
#include "native_backend.h"
#include "waits.h"
#include "xdisplay.h"
#include "xtest_keys.h"

namespace {

const char* const Usage =
    "usage: snapshot [--title TITLE] [--size WxH] [--keys KEYS [--beside]] OUTPUT.png PROGRAM "
    "[ARGUMENT...]\n"
    "       snapshot --probe\n"
    "  KEYS: characters as typed (Shift for upper case), {NAME} for a named key\n"
    "  ({Left}, {Escape}, {Enter}, {F1}, or any X key name), {{ for {:\n"
    "  --keys \"r{Left}{Escape}\"\n"
    "  --beside: the frames before and after the keys side by side\n";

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

// Painted over the window before a frame is taken, a colour no program
// here draws: a picture all of it is not yet the program's. A frame of one
// other colour is, however plain (a window that is only cleared).
const Rgb Unpainted{1, 2, 3};

bool unpainted(const Image& img) {
    for (const Rgb& p : img.pixels)
        if (p != Unpainted) return false;
    return true;
}

// What the waits saw of the window, to say why no frame came.
struct Seen {
    bool drawn = false;    // a picture of the program's
    bool changed = false;  // one unlike the picture before the keys
};

// A picture that passes `accept`, waited for as long as the program runs
// and `more` (if given) says so.
std::optional<Image> frameWhere(ViewerDriver& viewer,
                                const std::function<bool(const Image&)>& accept,
                                const std::function<bool()>& more = {}) {
    return waitForImage(viewer, accept, Patience, nullptr,
                        [&] { return viewer.running() && (!more || more()); });
}

// How long keys may take to change the picture: a program answers a key at
// its next frame, well within it, even under wine.
const std::chrono::seconds KeysPatience(5);

// How long the program's windows may stand without the one titled as asked
// before the title is called wrong: a program makes its windows at once.
const std::chrono::seconds OtherWindowsPatience(2);

// The program's window, titled as asked. Where the program shows others and
// not that one for OtherWindowsPatience, the title is wrong: said at once,
// with theirs, rather than after Patience.
bool openTitledWindow(ViewerDriver& viewer, int width, int height) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + Patience;
    std::optional<Clock::time_point> othersSince;
    for (;;) {
        if (viewer.openWindow(width, height, std::chrono::milliseconds(250))) return true;
        const Clock::time_point now = Clock::now();
        const std::string why = viewer.error();
        const bool others = why.find("; the windows that did: ") != std::string::npos;
        if (!others || !viewer.running())
            othersSince.reset();
        else if (!othersSince)
            othersSince = now;
        if (!viewer.running() || now >= deadline || why.find("no \"") != 0 ||
            (othersSince && now - *othersSince >= OtherWindowsPatience))
            return false;
    }
}

// How long a frame must stay the same to count as still: a dozen of the lit
// cube's 20 ms steps. Two grabs in a row can fall within one step of a
// program that moves, more so when a loaded machine delays its steps.
const std::chrono::milliseconds Hold(250);

// A frame of the program's that has stayed the same for Hold and differs
// from `unlike`.
// A frame unlike `unlike` must come by `changeBy`; where `sameAfterwards`,
// one like it that still stands then is taken instead.
std::optional<Image> stillFrame(
    ViewerDriver& viewer, Seen& seen, const Image& unlike = Image(),
    std::chrono::steady_clock::time_point changeBy = std::chrono::steady_clock::time_point::max(),
    bool sameAfterwards = false) {
    using Clock = std::chrono::steady_clock;
    Image held;
    Clock::time_point since;
    const auto more = [&] { return seen.changed || sameAfterwards || Clock::now() < changeBy; };
    return frameWhere(
        viewer,
        [&](const Image& img) {
            const Clock::time_point now = Clock::now();
            if (unpainted(img)) return false;
            seen.drawn = true;
            if (img != held) {
                held = img;
                since = now;
            }
            if (img == unlike && !(sameAfterwards && now >= changeBy)) return false;
            seen.changed = seen.changed || img != unlike;
            return now - since >= Hold;
        },
        more);
}

// Between the two frames of --beside: white, as a page's margin.
const int BesideGap = 8;

// `before` and `after` side by side, BesideGap apart, on white.
Image besideEachOther(const Image& before, const Image& after) {
    Image both(before.width + BesideGap + after.width, std::max(before.height, after.height),
               Rgb{255, 255, 255});
    const auto place = [&both](const Image& frame, int left) {
        for (int y = 0; y < frame.height; ++y)
            std::copy_n(frame.pixels.begin() + std::ptrdiff_t(y) * frame.width, frame.width,
                        both.pixels.begin() + std::ptrdiff_t(y) * both.width + left);
    };
    place(before, 0);
    place(after, before.width + BesideGap);
    return both;
}

// Why no frame came, from what was seen of a program that still runs.
std::string whyNoFrame(const Seen& seen, bool keys) {
    const std::string wait = std::to_string(Patience.count()) + " s";
    if (!seen.drawn) return "the window showed nothing drawn by the program within " + wait;
    if (keys && !seen.changed)
        return "the keys changed nothing in the picture within " +
               std::to_string(KeysPatience.count()) +
               " s (at --size 1x1, say, there is nothing for them to change)";
    return "the picture never stayed the same for " + std::to_string(Hold.count()) + " ms within " +
           wait + " (a program that moves on its own: --keys that stop it)";
}

// The refusal: why no frame, then what the program wrote, which names its
// own fault (a shader file it could not read, a uniform misspelt).
int noFrame(ViewerDriver& viewer, const std::string& output, const std::string& why) {
    std::fprintf(stderr, "snapshot: no frame could be saved to %s: %s\n", output.c_str(),
                 why.c_str());
    const std::optional<int> code = viewer.waitExit(std::chrono::milliseconds(0));
    const std::string state = code ? "the program ended with status " + std::to_string(*code)
                                   : "the program was still running";
    const std::string text = viewer.stderrText();
    if (text.empty())
        std::fprintf(stderr, "snapshot: %s; it wrote nothing on its standard error\n",
                     state.c_str());
    else
        std::fprintf(stderr, "snapshot: %s; it wrote:\n%s%s", state.c_str(), text.c_str(),
                     text.back() == '\n' ? "" : "\n");
    return 1;
}

// The first character of `text` beyond ASCII, as written (a UTF-8
// sequence); empty if there is none. The private display's keyboard is a
// US one, which types none of them.
std::string firstNonAscii(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x80) continue;
        std::size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        return text.substr(i, end - i);
    }
    return "";
}

// Why a key could not be typed; empty once all are.
std::string typeKeys(ViewerDriver& viewer, const std::vector<Key>& keys) {
    for (const Key& key : keys)
        if (std::string why = typeKey(viewer, key); !why.empty()) return why;
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return probe();
    std::optional<std::string> title;
    std::string keyText;
    bool beside = false;
    int width = 0, height = 0;  // the window's own
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
        const std::string option = argv[arg];
        if (option == "--beside") {
            beside = true;
            --arg;  // a flag: no value follows
            continue;
        }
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
    std::string keysWrong;
    const std::optional<std::vector<Key>> keys = parseKeys(keyText, keysWrong);
    if (!keys) return usage("--keys " + keyText + ": expected " + keysWrong);
    if (beside && keys->empty()) return usage("--beside needs --keys");
    if (const std::string c = firstNonAscii(keyText); !c.empty())
        return usage("--keys types what a US keyboard types, and {NAME} for a named key: " + c +
                     " is not one of them");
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
    if (!openTitledWindow(viewer, width, height)) {
        // A program that ends at start may end while its window is sought,
        // measured or placed: one reason, whichever step it ended in. One
        // whose window went while it was measured or placed is ending, and
        // a sanitized one takes seconds to: it is waited for longer.
        const bool seen = viewer.error().rfind("no \"", 0) != 0;
        if (viewer.waitExit(std::chrono::seconds(seen ? 10 : 1)))
            return noFrame(viewer, output, "the program ended before it drew");
        std::string why = viewer.error();
        if (why.find("; the windows that did: ") != std::string::npos)
            why += "; give its title with --title";
        return noFrame(viewer, output, why);
    }
    // Painted over, and told to draw again: whatever shows next is drawn.
    WindowAccess& window = *viewer.windowAccess();
    window.paint(Unpainted);
    window.expose();

    // Before keys the first frame need only be drawn: a program that moves on
    // its own (the lit cube turns every 20 ms) is still only once they stop it.
    // Beside the frame after them it is shown, and so still too.
    Seen seen;
    std::optional<Image> frame =
        keys->empty() || beside
            ? stillFrame(viewer, seen)
            : frameWhere(viewer, [](const Image& img) { return !unpainted(img); });
    const std::optional<Image> before = frame;
    if (frame && !keys->empty()) {
        const std::string why = typeKeys(viewer, *keys);
        if (!why.empty()) return noFrame(viewer, output, why);
        // The keys' frame: still, and unlike the first one, which it must
        // have left within KeysPatience; beside it, the first one still
        // standing then, for keys that change nothing are what it shows.
        seen.drawn = true;
        frame = stillFrame(viewer, seen, *frame, std::chrono::steady_clock::now() + KeysPatience,
                           beside);
    }
    if (!frame && !viewer.running())
        return noFrame(viewer, output,
                       seen.drawn ? "the program ended" : "the program ended before it drew");
    if (!frame) return noFrame(viewer, output, whyNoFrame(seen, !keys->empty()));
    if (!writePng(beside ? besideEachOther(*before, *frame) : *frame, output))
        return noFrame(viewer, output, "the file could not be written");
    std::printf("%s saved to %s\n",
                beside          ? "frames before and after the keys"
                : keys->empty() ? "first frame"
                                : "frame after the keys",
                output.c_str());

    viewer.sendKey('q');
    const std::optional<int> code = viewer.waitExit(Patience);
    if (!code) return failure("the program did not end on q");
    std::fputs(viewer.stderrText().c_str(), stderr);
    std::printf("the program ended with status %d\n", *code);
    return *code;
}
