// Drives a real X display for the end-to-end tests: a private Xvfb server,
// the viewer's window, key events sent to it and its pixels read back.
#ifndef ZENTIL_TESTS_XDRIVER_H
#define ZENTIL_TESTS_XDRIVER_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // rows from the top, as the screen shows them

    Rgb at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    bool operator==(const Image& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
};

bool writePng(const Image& image, const std::string& path);
bool writePpm(const Image& image, const std::string& path);

// A private virtual X server on a free display number, ended on destruction.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // e.g. ":3"
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
};

// A connection to a display and the operations the tests need on a window.
class XClient {
public:
    explicit XClient(const std::string& displayName);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool ok() const { return display_ != nullptr; }

    // The mapped top-level window with this title, or 0 after the timeout.
    Window waitForWindow(const std::string& title, std::chrono::milliseconds timeout);
    // Place the window at (x, y) with the given size, and wait until the
    // server reports it so.
    bool place(Window w, int x, int y, int width, int height);
    // Sends a key press and release for the character, as typed on the
    // keyboard: with Shift for upper case and Control for codes 1 to 26.
    bool sendKey(Window w, unsigned char c);
    // Fills the window with one colour, drawn by this client.
    void fill(Window w, Rgb colour);
    // One pixel of the window; black if it cannot be read.
    Rgb pixel(Window w, int x, int y);
    // Reads pixel (x, y) until accept() holds; false after the timeout.
    bool waitForPixel(Window w, int x, int y, const std::function<bool(Rgb)>& accept,
                      std::chrono::milliseconds timeout);
    // The window's pixels; an empty image if the window cannot be read.
    Image grab(Window w);
    // Grabs until accept() holds or the timeout passes; returns the last grab.
    Image waitFor(Window w, const std::function<bool(const Image&)>& accept,
                  std::chrono::milliseconds timeout, bool* accepted);

private:
    Display* display_ = nullptr;
};

#endif
