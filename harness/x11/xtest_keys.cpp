/*
 * Types a key as a run of fake XTEST events, modifiers down, key down and up, modifiers up, then
 * flushes them to the server.
 */
#include "xtest_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Wine drops the modifiers of keys sent with XSendEvent, while XTEST keys
// arrive as typed, to the window with the input focus.
class XTestKeys : public KeyInjector {
public:
    bool usable(Display* display) override {
        int event = 0, errorBase = 0, major = 0, minor = 0;
        if (XTestQueryExtension(display, &event, &errorBase, &major, &minor)) return true;
        error_ = "the display has no XTEST";
        return false;
    }

    bool send(Display* display, Window, const TypedKey& key) override {
        std::vector<KeyCode> modifiers;
        if (key.modifiers & ControlMask)
            modifiers.push_back(XKeysymToKeycode(display, XK_Control_L));
        if (key.modifiers & ShiftMask) modifiers.push_back(XKeysymToKeycode(display, XK_Shift_L));
        // Code 0, which XKeysymToKeycode gives for a keysym on no key, counts as a failure and is
        // not sent.
        auto press = [&](KeyCode code, bool down) {
            return code != 0 &&
                   XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime) != 0;
        };
        bool ok = true;
        for (KeyCode m : modifiers) ok = press(m, true) && ok;
        ok = press(key.code, true) && press(key.code, false) && ok;
        // press() stands left of && so that it runs even after a failure; otherwise a modifier
        // could stay held for later keys.
        for (KeyCode m : modifiers) ok = press(m, false) && ok;
        // Xlib may still be buffering the events; the result says they were queued, not that the
        // viewer got them.
        XFlush(display);
        return ok;
    }
};

}  // namespace

std::unique_ptr<KeyInjector> xtestKeys() { return std::make_unique<XTestKeys>(); }
