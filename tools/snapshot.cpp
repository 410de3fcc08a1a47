// snapshot: runs the viewer on a private virtual display, saves its first
// frame as a PNG and ends it with the quit key. Used by scripts/run when no
// display is available.
//
//   snapshot OUTPUT.png VIEWER   the picture; exit status of the viewer,
//                                started from the current folder
//   snapshot --probe             exit 0 if $DISPLAY can be opened, 1 if not
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "native_driver.h"
#include "waits.h"

static int probe() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 1;
    XCloseDisplay(d);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return probe();
    if (argc != 3) {
        std::fprintf(stderr, "usage: snapshot OUTPUT.png VIEWER | snapshot --probe\n");
        return 2;
    }
    const std::string output = argv[1];
    const NativeBackend backend(NativeProgram{argv[2], ".", ViewerTitle});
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

    // The first frame is there once two grabs in a row agree and are not
    // one flat colour (the window starts out blank).
    Image previous;
    const std::optional<Image> frame = waitForImage([&] { return viewer.grab(); },
                                                    [&](const Image& img) {
                                                        bool flat = true;
                                                        for (const Rgb& p : img.pixels)
                                                            flat = flat && p == img.pixels.front();
                                                        const bool stable = img == previous;
                                                        previous = img;
                                                        return stable && !flat;
                                                    },
                                                    Patience);
    if (!frame || !writePng(*frame, output)) {
        std::fprintf(stderr, "snapshot: no frame could be saved to %s\n", output.c_str());
        return 1;
    }
    std::printf("first frame saved to %s\n", output.c_str());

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
