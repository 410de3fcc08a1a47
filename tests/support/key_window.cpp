// A window of no program of this project, for the snapshot tool's tests:
//   key_window WIDTH HEIGHT TITLE [STEPS MS | blank]
// opens a WIDTH x HEIGHT window titled TITLE, its left half in a colour that
// changes with every key pressed and its right half white, redrawn at
// whatever size it is given. With STEPS and MS the colour also changes on
// its own STEPS times, one every MS ms from its first drawing, as a program
// that moves for a while and then stops. It writes the X name of each key pressed to its
// standard error, a line each, with " shift" when Shift is held (modifier
// keys themselves are not written), and ends with status 0 on q. With
// `blank` it never draws at all, as a program stuck before its first frame.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// The left half's colour after `keys` keys and steps, 0xRRGGBB in the 24-bit
// visual: red 0x20 + 8 a key or step, green 0x40, blue 0x80.
static unsigned long leftColour(int changes) {
    return 0x204080UL + 0x080000UL * unsigned(changes % 24);
}

int main(int argc, char** argv) {
    const bool blank = argc == 5 && std::string(argv[4]) == "blank";
    if (argc != 4 && argc != 6 && !blank) {
        std::fprintf(stderr, "usage: key_window WIDTH HEIGHT TITLE [STEPS MS | blank]\n");
        return 1;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const int steps = argc == 6 ? std::atoi(argv[4]) : 0;
    const std::chrono::milliseconds stepTime(argc == 6 ? std::atoi(argv[5]) : 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || width < 1 || height < 1 || steps < 0 ||
        (steps > 0 && stepTime.count() < 1)) {
        std::fprintf(stderr, "key_window: no display, no size, or no step time\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                              unsigned(width), unsigned(height), 0, 0, 0);
    XStoreName(display, window, argv[3]);
    XSelectInput(display, window, ExposureMask | KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextStep;
    bool drawn = false;
    int keys = 0, stepped = 0;
    for (;;) {
        XEvent event;
        if (drawn && stepped < steps && XPending(display) == 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextStep - Clock::now());
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            if (left.count() > 0 && poll(&fd, 1, int(left.count()) + 1) > 0) continue;
            if (Clock::now() < nextStep) continue;
            ++stepped;
            nextStep += stepTime;
            event.type = Expose;  // redrawn in the step's colour
        } else {
            XNextEvent(display, &event);
        }
        if (event.type == KeyPress) {
            const KeySym sym = XLookupKeysym(&event.xkey, 0);
            if (IsModifierKey(sym)) continue;
            const char* name = XKeysymToString(sym);
            std::fprintf(stderr, "%s%s\n", name ? name : "?",
                         (event.xkey.state & ShiftMask) ? " shift" : "");
            if (sym == XK_q && !(event.xkey.state & ShiftMask)) break;
            ++keys;
        } else if (event.type != Expose && event.type != ConfigureNotify) {
            continue;
        }
        if (blank) continue;
        XWindowAttributes attrs;
        XGetWindowAttributes(display, window, &attrs);
        const unsigned half = unsigned(attrs.width) / 2;
        XSetForeground(display, gc, leftColour(keys + stepped));
        XFillRectangle(display, window, gc, 0, 0, half, unsigned(attrs.height));
        XSetForeground(display, gc, 0xFFFFFFUL);
        XFillRectangle(display, window, gc, int(half), 0, unsigned(attrs.width) - half,
                       unsigned(attrs.height));
        XFlush(display);
        if (!drawn) nextStep = Clock::now() + stepTime;
        drawn = true;
    }
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return 0;
}
