// A private virtual X server and the operations the tests, the tools and the
// benchmarks need on a window of it: find it, place it, type into it, read
// its pixels.
#ifndef ZENTIL_HARNESS_XDISPLAY_H
#define ZENTIL_HARNESS_XDISPLAY_H

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "image.h"
#include "process.h"

// An Xvfb server on a free display number, ended on destruction.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();  // asks the server to end, so that it removes its lock and socket
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // e.g. ":3"
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    std::string error_;
};

// Where the harness puts a viewer's window: wholly on the screen, since a
// window partly off it cannot be read, and a new window opens one pixel off
// the corner.
const int WindowOrigin = 16;

// The key that types character c as a user types it, and the modifiers held
// for it: ShiftMask for a key's second level, ControlMask for codes 1 to 26.
// Nothing for a character that no key types.
struct TypedKey {
    KeyCode code;
    unsigned modifiers;
};
std::optional<TypedKey> keyFor(Display* display, unsigned char c);

// A connection to a display.
class XClient {
public:
    explicit XClient(const std::string& displayName);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool ok() const { return display_ != nullptr; }

    // The mapped top-level window with this title, or 0 after the timeout.
    Window waitForWindow(const std::string& title, std::chrono::milliseconds timeout);
    // Places the window at (x, y) with the given size, and waits until the
    // server reports it so.
    bool place(Window w, int x, int y, int width, int height);
    // A key press and release for the character, as typed: with Shift for
    // upper case and Control for codes 1 to 26. False for a character no key
    // types.
    bool sendKey(Window w, unsigned char c);
    // Fills the window with one colour, drawn by this client.
    void fill(Window w, Rgb colour);
    // One pixel of the window; black if it cannot be read.
    Rgb pixel(Window w, int x, int y);
    // Reads pixel (x, y) until accept() holds; false after the timeout.
    bool waitForPixel(Window w, int x, int y, const std::function<bool(Rgb)>& accept,
                      std::chrono::milliseconds timeout);
    // The window's pixels; empty if the window cannot be read.
    Image grab(Window w);

private:
    Display* display_ = nullptr;
};

// One key and the colour that pixel (x, y) shows after it.
struct KeyPixel {
    unsigned char key;
    Rgb colour;
};

// Types a, b, a, b, ... n keys in all, each time waiting until pixel (x, y)
// is within `tolerance` of that key's colour, so that every key is one
// redraw. False at the first key whose frame never shows.
bool alternateKeys(XClient& x, Window w, int px, int py, KeyPixel a, KeyPixel b, int n,
                   int tolerance, std::chrono::milliseconds patience);

#endif
