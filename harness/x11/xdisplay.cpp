#include "xdisplay.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "key_text.h"
#include "stopping.h"

namespace {

using Clock = std::chrono::steady_clock;

void pause10ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// The channels of a TrueColor image, each a mask and its shift, read off
// its masks once per image: a grab converts every pixel of the window, and
// the waits grab many times a second.
struct Channel {
    unsigned long mask;
    int shift;
    explicit Channel(unsigned long m) : mask(m), shift(0) {
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
    }
    std::uint8_t operator()(unsigned long pixel) const {
        if (mask == 0xFF) return std::uint8_t(pixel >> shift);
        return std::uint8_t(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    }
};

struct Layout {
    Channel r, g, b;
    explicit Layout(const XImage* img) : r(img->red_mask), g(img->green_mask), b(img->blue_mask) {}
    Rgb operator()(unsigned long pixel) const { return {r(pixel), g(pixel), b(pixel)}; }
};

// Row y of an image into `out`, through its channel masks. The 32-bit
// pixels of the private Xvfb's visual are read straight from the image's
// bytes, in its byte order; any other depth through XGetPixel.
void convertRow(XImage* img, const Layout& layout, int y, Rgb* out) {
    if (img->bits_per_pixel == 32) {
        const auto* row = reinterpret_cast<const unsigned char*>(img->data) +
                          std::size_t(y) * std::size_t(img->bytes_per_line);
        const bool lsb = img->byte_order == LSBFirst;
        for (int x = 0; x < img->width; ++x, row += 4) {
            unsigned long p = 0;
            for (int i = 0; i < 4; ++i)
                p |= static_cast<unsigned long>(row[lsb ? i : 3 - i]) << (8 * i);
            out[x] = layout(p);
        }
        return;
    }
    for (int x = 0; x < img->width; ++x) out[x] = layout(XGetPixel(img, x, y));
}

}  // namespace

// Display numbers the harness gives its servers, each tried in turn from a
// place of the process's own. A server asked to choose (-displayfd alone)
// takes no lock file and the lowest number whose socket is free, and on a
// loaded machine that can be the number of a server still ending, whose
// last act removes the socket's path: the new server's path, the one the
// sandbox passes on to a program. A number given is locked (/tmp/.Xn-lock)
// until its server has ended, and a server that finds it locked ends at once.
const unsigned FirstDisplay = 1000;
const unsigned Displays = 8000;
const int Tries = 100;

Xvfb::Xvfb() {
    static std::atomic<unsigned> started{0};
    const unsigned from = unsigned(getpid()) * 37 + started++ * 101;
    const std::string screen =
        std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) + "x24";
    for (int i = 0; i < Tries; ++i) {
        const std::string display =
            ":" + std::to_string(FirstDisplay + (from + unsigned(i)) % Displays);
        // Xvfb writes the display number to its standard output once it
        // accepts connections.
        ChildOptions options{{"Xvfb", display, "-displayfd", "1", "-screen", "0", screen,
                              "-nolisten", "tcp", "-noreset"},
                             "",
                             {},
                             true};
        // A process that ends without its destructors (killed, or ended by
        // a library) takes its servers with it. Each is started by the
        // thread that uses it and ends before that thread does.
        options.endsWithStarter = true;
        server_ = std::make_unique<ChildProcess>(options);
        if (!server_->started()) break;
        const std::optional<std::string> number = server_->readLine(std::chrono::seconds(20));
        if (number && !number->empty()) {
            name_ = ":" + *number;
            return;
        }
        // A server that refused the number ends at once; one that neither
        // ends nor says it is ready will not start.
        if (!server_->waitExit(std::chrono::seconds(5))) break;
    }
    error_ = "Xvfb did not start (is the xvfb package installed?)\n" + server_->stderrText();
}

Xvfb::~Xvfb() {
    server_->signal(SIGTERM);
    server_->waitExit(std::chrono::seconds(10));
}

void Xvfb::signal(int sig) {
    if (server_) server_->signal(sig);
}

namespace {

// Xlib's handlers are the process's, set once for every connection.
void handleXErrors() {
    static const bool set = [] {
        // A window that goes away (the viewer ended) must fail the test, not
        // end the test process through Xlib's default handler.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // A connection lost because a stop ended the server does not end
        // this process before the stop has done its work; any other loss
        // is the connection's exit handler's.
        XSetIOErrorHandler([](Display*) {
            waitDuringAStop();
            return 0;
        });
        // A write on a connection the server has closed (a program that
        // killed it) fails instead of ending this process, and the loss is
        // then the connection's exit handler's.
        signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    static_cast<void>(set);
}

}  // namespace

XClient::XClient(const std::string& displayName) {
    handleXErrors();
    display_ = XOpenDisplay(displayName.c_str());
    // Called in place of exit() once the connection is lost; Xlib then
    // fails every call on it.
    if (display_ != nullptr)
        XSetIOErrorExitHandler(
            display_, [](Display*, void* client) { static_cast<XClient*>(client)->dead_ = true; },
            this);
}

XClient::~XClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

bool XClient::alive() {
    if (display_ == nullptr || dead_) return false;
    // Reads what the server has sent, without flushing or waiting: a closed
    // connection shows as the end of it, and the exit handler is called.
    const Call call(*this);
    XEventsQueued(display_, QueuedAfterReading);
    return !dead_;
}

std::chrono::milliseconds XClient::blockedFor() const {
    const Clock::rep started = callStarted_;
    if (started == 0) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now() - Clock::time_point(Clock::duration(started)));
}

XClient::Call::Call(XClient& client) : client_(client), outermost_(client.callStarted_ == 0) {
    if (outermost_) client_.callStarted_ = Clock::now().time_since_epoch().count();
}

XClient::Call::~Call() {
    if (outermost_) client_.callStarted_ = 0;
}

// The mapped top-level windows and their titles (untitled ones left out).
static std::vector<std::pair<Window, std::string>> titledWindows(Display* display) {
    std::vector<std::pair<Window, std::string>> windows;
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return windows;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attrs;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (XGetWindowAttributes(display, children[i], &attrs) != 0 &&
                attrs.map_state == IsViewable)
                windows.emplace_back(children[i], name);
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return windows;
}

Window XClient::waitForWindow(const std::string& title, std::chrono::milliseconds timeout,
                              const std::function<bool()>& keepWaiting) {
    const auto deadline = Clock::now() + timeout;
    do {
        {
            const Call call(*this);
            for (const auto& [window, name] : titledWindows(display_))
                if (name == title) return window;
        }
        if (dead_ || !keepWaiting()) return 0;
        pause10ms();
    } while (Clock::now() < deadline);
    return 0;
}

std::vector<Window> XClient::windowsTitled(const std::string& title) {
    const Call call(*this);
    std::vector<Window> found;
    for (const auto& [window, name] : titledWindows(display_))
        if (name == title) found.push_back(window);
    return found;
}

std::vector<std::string> XClient::windowTitles() {
    const Call call(*this);
    std::vector<std::string> titles;
    for (const auto& window : titledWindows(display_)) titles.push_back(window.second);
    return titles;
}

bool XClient::place(Window w, int x, int y, int width, int height) {
    {
        const Call call(*this);
        XMoveResizeWindow(display_, w, x, y, unsigned(width), unsigned(height));
        XSync(display_, False);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
        XWindowAttributes attrs;
        const Call call(*this);
        // A window that is gone (its program ended) is not waited for.
        if (XGetWindowAttributes(display_, w, &attrs) == 0) return false;
        if (attrs.x == x && attrs.y == y && attrs.width == width && attrs.height == height) {
            return true;
        }
        if (dead_) return false;
        pause10ms();
    } while (Clock::now() < deadline);
    return false;
}

bool XClient::size(Window w, int& width, int& height) {
    const Call call(*this);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display_, w, &attrs) == 0) return false;
    width = attrs.width;
    height = attrs.height;
    return true;
}

namespace {

// The key that types `sym`, Shift held for a key's second level.
std::optional<TypedKey> keyForSym(Display* display, KeySym sym, unsigned modifiers) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) return {};
    if (XkbKeycodeToKeysym(display, code, 0, 0) != sym) {
        if (XkbKeycodeToKeysym(display, code, 0, 1) != sym) return {};
        modifiers |= ShiftMask;
    }
    return TypedKey{code, modifiers};
}

}  // namespace

std::optional<TypedKey> keyFor(Display* display, unsigned char c) {
    if (c == 27) return keyForSym(display, XK_Escape, 0);
    if (c >= 1 && c <= 26) return keyForSym(display, XK_a + (c - 1), ControlMask);
    // Latin-1 keysyms are the character codes.
    if (c >= 0x20 && c <= 0x7E) return keyForSym(display, c, 0);
    return {};
}

std::optional<TypedKey> keyNamed(Display* display, const std::string& name) {
    const KeySym sym = XStringToKeysym(xKeyName(name).c_str());
    if (sym == NoSymbol) return {};
    return keyForSym(display, sym, 0);
}

void XClient::focus(Window w) {
    const Call call(*this);
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
}

void XClient::fill(Window w, Rgb colour) {
    const Call call(*this);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display_, w, &attrs) == 0) return;
    // Over the subwindows too: a GLUT subwindow covers part of it.
    XGCValues values{};
    values.subwindow_mode = IncludeInferiors;
    GC gc = XCreateGC(display_, w, GCSubwindowMode, &values);
    // The private Xvfb's 24-bit TrueColor visual: 0xRRGGBB.
    XSetForeground(display_, gc,
                   static_cast<unsigned long>(colour.r) << 16 |
                       static_cast<unsigned long>(colour.g) << 8 | colour.b);
    XFillRectangle(display_, w, gc, 0, 0, unsigned(attrs.width), unsigned(attrs.height));
    XFreeGC(display_, gc);
    XSync(display_, False);
}

namespace {

// The window and its viewable subwindows at every depth.
void viewableTree(Display* display, Window w, std::vector<Window>& out) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display, w, &attrs) == 0 || attrs.map_state != IsViewable) return;
    out.push_back(w);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &count) == 0) return;
    for (unsigned i = 0; i < count; ++i) viewableTree(display, children[i], out);
    if (children != nullptr) XFree(children);
}

}  // namespace

void XClient::expose(Window w) {
    const Call call(*this);
    std::vector<Window> tree;
    viewableTree(display_, w, tree);
    for (const Window each : tree) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display_, each, &attrs) == 0) continue;
        XExposeEvent ev{};
        ev.type = Expose;
        ev.display = display_;
        ev.window = each;
        ev.width = attrs.width;
        ev.height = attrs.height;
        XSendEvent(display_, each, False, ExposureMask, reinterpret_cast<XEvent*>(&ev));
    }
    XSync(display_, False);
}

std::vector<Window> XClient::mappedWindows() {
    const Call call(*this);
    std::vector<Window> windows;
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return windows;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display_, children[i], &attrs) != 0 &&
            attrs.map_state == IsViewable)
            windows.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
    return windows;
}

bool XClient::onScreen(Window w, int x, int y, int& screenX, int& screenY) {
    const Call call(*this);
    Window child = 0;
    return XTranslateCoordinates(display_, w, DefaultRootWindow(display_), x, y, &screenX, &screenY,
                                 &child) != 0;
}

Rgb XClient::pixel(Window w, int x, int y) {
    const Call call(*this);
    XImage* img = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (img == nullptr) return Rgb{0, 0, 0};
    Rgb rgb{0, 0, 0};
    convertRow(img, Layout(img), 0, &rgb);
    XDestroyImage(img);
    return rgb;
}

Image XClient::grab(Window w) {
    const Call call(*this);
    Image out;
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display_, w, &attrs) == 0) return out;
    // A window partly off the screen cannot be read: XGetImage fails (the
    // error handler set with the connection ignores the BadMatch) and gives
    // no image.
    XImage* img = XGetImage(display_, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height),
                            AllPlanes, ZPixmap);
    if (img == nullptr) return out;
    out.width = img->width;
    out.height = img->height;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    const Layout layout(img);
    for (int y = 0; y < out.height; ++y)
        convertRow(img, layout, y, &out.pixels[std::size_t(y) * std::size_t(out.width)]);
    XDestroyImage(img);
    return out;
}
