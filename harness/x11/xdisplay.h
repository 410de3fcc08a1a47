// A private virtual X server and the operations the harness needs on a
// window of it: find it, place it, read and cover its pixels.
#ifndef ZENTIL_HARNESS_XDISPLAY_H
#define ZENTIL_HARNESS_XDISPLAY_H

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // Sends the server a signal; safe from any thread (a watchdog's).
    void signal(int sig);

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    std::string error_;
};

// The private display's screen.
const int ScreenWidth = 1280;
const int ScreenHeight = 1024;

// Where the harness puts a viewer's window: wholly on the screen, since a
// window partly off it cannot be read, and a new window opens one pixel off
// the corner. At the screen's corner, since freeglut's menu picks the entry
// under the release as if the window were there: elsewhere it would pick
// another than the one it lights.
const int WindowOrigin = 0;

// The key that types character c as a user types it, and the modifiers held
// for it: ShiftMask for a key's second level, ControlMask for codes 1 to 26.
// Nothing for a character that no key types.
struct TypedKey {
    KeyCode code;
    unsigned modifiers;
};
std::optional<TypedKey> keyFor(Display* display, unsigned char c);
// The same for a key named as X names it (Left, Escape, Return, F1, ...) or
// by one of a few friendlier names (Enter, Esc, Backspace, PageUp, PageDown,
// Space).
std::optional<TypedKey> keyNamed(Display* display, const std::string& name);

// A connection to a display. One whose server ends or closes it (a client
// may close any other's with XKillClient) does not end this process, as
// Xlib's default would: it is dead, and every call on it fails from then on.
class XClient {
public:
    explicit XClient(const std::string& displayName);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool ok() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    // Whether the connection is still there, read off it without waiting.
    bool alive();
    // Whether a call on it has found it lost.
    bool dead() const { return dead_; }
    // How long the call under way on it has waited for the server (a client
    // that holds the server makes it wait until it lets go); zero between
    // calls. Safe from any thread.
    std::chrono::milliseconds blockedFor() const;

    // Marks a call on the connection from its start to its end, for
    // blockedFor(); what the harness does on the display outside this class
    // (sending keys) is marked so.
    class Call {
    public:
        explicit Call(XClient& client);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        XClient& client_;
        bool outermost_;
    };

    // The mapped top-level window with this title, or 0 after the timeout or
    // as soon as `keepWaiting` says no more.
    Window waitForWindow(const std::string& title, std::chrono::milliseconds timeout,
                         const std::function<bool()>& keepWaiting);
    // The mapped top-level windows with this title now.
    std::vector<Window> windowsTitled(const std::string& title);
    // The titles of the mapped top-level windows, for a message.
    std::vector<std::string> windowTitles();
    // Every mapped top-level window, titled or not (a menu has no title).
    std::vector<Window> mappedWindows();
    // Where the window's pixel (x, y) is on the screen; false if the window
    // is gone.
    bool onScreen(Window w, int x, int y, int& screenX, int& screenY);
    // Places the window at (x, y) with the given size, and waits until the
    // server reports it so.
    bool place(Window w, int x, int y, int width, int height);
    // The window's size; false if it cannot be read.
    bool size(Window w, int& width, int& height);
    // Gives the window the input focus: without a window manager, no one
    // else does.
    void focus(Window w);
    // Fills the window with one colour, drawn by this client over its
    // subwindows too.
    void fill(Window w, Rgb colour);
    // Tells the window's client that it and each of its subwindows were
    // uncovered, as the server would, so that it draws them again.
    void expose(Window w);
    // One pixel of the window; black if it cannot be read.
    Rgb pixel(Window w, int x, int y);
    // The window's pixels, its subwindows' drawing in them as the screen
    // shows it; empty if the window cannot be read.
    Image grab(Window w);

private:
    Display* display_ = nullptr;
    std::atomic<bool> dead_{false};
    // When the outermost call under way started, in steady_clock ticks;
    // zero when none is.
    std::atomic<std::chrono::steady_clock::rep> callStarted_{0};
};

#endif
