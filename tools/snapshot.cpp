// snapshot: runs the viewer on a private virtual display, saves its first
// frame as a PNG and ends it with the quit key. Used by scripts/run when no
// display is available, and for the README's pictures.
//
//   snapshot [--title TITLE] [--keys KEYS] OUTPUT.png PROGRAM
//                          the picture, once still after typing KEYS if
//                          given (they must change the picture); exit
//                          status of the program, started from the current
//                          folder, whose window is titled TITLE (default
//                          "Color Cube")
//   snapshot --probe       exit 0 if $DISPLAY can be opened, 1 if not
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "native_driver.h"

static int probe() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 1;
    XCloseDisplay(d);
    return 0;
}

static bool flat(const Image& img) {
    for (const Rgb& p : img.pixels)
        if (p != img.pixels.front()) return false;
    return true;
}

// Grabs until accept() holds; nothing after the patience, or at once when the
// program has ended.
static std::optional<Image> waitForFrame(ViewerDriver& viewer,
                                         const std::function<bool(const Image&)>& accept) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (viewer.running() && std::chrono::steady_clock::now() < deadline) {
        Image frame = viewer.grab();
        if (!frame.empty() && accept(frame)) return frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// A drawn frame: not one flat colour, as a window starts out blank.
static std::optional<Image> drawnFrame(ViewerDriver& viewer) {
    return waitForFrame(viewer, [](const Image& img) { return !flat(img); });
}

// Two grabs in a row that agree, are drawn and differ from `unlike`.
static std::optional<Image> stillFrame(ViewerDriver& viewer, const Image& unlike = Image()) {
    Image previous;
    return waitForFrame(viewer, [&](const Image& img) {
        const bool stable = img == previous;
        previous = img;
        return stable && !flat(img) && img != unlike;
    });
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return probe();
    std::string title = ViewerTitle, keys;
    int arg = 1;
    for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
        if (std::strcmp(argv[arg], "--title") == 0) {
            title = argv[arg + 1];
        } else if (std::strcmp(argv[arg], "--keys") == 0) {
            keys = argv[arg + 1];
        } else {
            break;
        }
    }
    if (argc - arg != 2) {
        std::fprintf(stderr,
                     "usage: snapshot [--title TITLE] [--keys KEYS] OUTPUT.png PROGRAM | "
                     "snapshot --probe\n");
        return 2;
    }
    const std::string output = argv[arg];
    const NativeBackend backend(NativeProgram{argv[arg + 1], ".", title});
    StartedViewer started = backend.start(ViewerStart{".", {}});
    if (!started) {
        std::fprintf(stderr, "snapshot: %s\n", started.error.c_str());
        return 1;
    }
    ViewerDriver& viewer = *started.driver;
    if (!viewer.openWindow(ViewerSize, ViewerSize, Patience)) {
        std::fprintf(stderr, "snapshot: %s\n%s", viewer.error().c_str(),
                     viewer.stderrText().c_str());
        return 1;
    }

    // Before keys the first frame need only be drawn: a program that moves on
    // its own (the lit cube turns every 20 ms) is still only once they stop it.
    std::optional<Image> frame = keys.empty() ? stillFrame(viewer) : drawnFrame(viewer);
    if (frame && !keys.empty()) {
        for (char key : keys) {
            if (!viewer.sendKey(static_cast<unsigned char>(key))) {
                std::fprintf(stderr, "snapshot: %s\n", viewer.error().c_str());
                return 1;
            }
        }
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
    std::printf("%s saved to %s\n", keys.empty() ? "first frame" : "frame after the keys",
                output.c_str());

    viewer.sendKey('q');
    const std::optional<int> code = viewer.waitExit(Patience);
    if (!code) {
        std::fprintf(stderr, "snapshot: the viewer did not end on q\n");
        return 1;
    }
    std::fputs(viewer.stderrText().c_str(), stderr);
    std::printf("viewer ended with status %d\n", *code);
    return *code;
}
