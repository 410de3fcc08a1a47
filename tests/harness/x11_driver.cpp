/*
 * Runs the viewer as a child process on an Xvfb display owned by the same object, and drives it
 * through an X client connection. start() has to succeed first: it connects the client, then
 * launches the child. openWindow() then stores the window's id in window_, which resizing, keys,
 * grabbing and painting all hand to the client. When start(), openWindow() or resize() returns
 * false, error_ says why.
 */
#include "x11_driver.h"

const std::string& nativeViewerPath() {
    static const std::string path = COLORCUBE_PATH;
    return path;
}

const std::string& nativeViewerDir() {
    static const std::string dir = COLORCUBE_DIR;
    return dir;
}

std::unique_ptr<ViewerDriver> makeViewerDriver() { return std::make_unique<X11Driver>(); }
const char* viewerBackendName() { return "x11"; }

X11Driver::X11Driver(std::vector<std::string> command) : command_(std::move(command)) {}

bool X11Driver::start(const ViewerStart& how) {
    if (!xvfb_.ok()) {
        error_ = xvfb_.error();
        return false;
    }
    x_ = std::make_unique<XClient>(xvfb_.name());
    if (!x_->ok()) {
        error_ = "cannot connect to the display " + xvfb_.name();
        return false;
    }
    ChildOptions options{command_, how.workdir.empty() ? nativeViewerDir() : how.workdir, how.env};
    options.closed = how.closedStream;
    options.argv.push_back(nativeViewerPath());
    // The child must use the display x_ is connected to, or openWindow() would wait for a window
    // that appears elsewhere.
    options.env.push_back("DISPLAY=" + xvfb_.name());
    // Keep Mesa's shader cache out of the tests: it would write under $HOME,
    // and it takes one text compiled for two stages for a cache hit, which
    // defers the second compile to the link and changes the message.
    options.env.push_back("MESA_SHADER_CACHE_DISABLE=true");
#ifdef VIEWER_SANITIZER_ENV
    options.env.push_back(VIEWER_SANITIZER_ENV);
    options.env.push_back(VIEWER_LSAN_OPTIONS);
#endif
    viewer_ = std::make_unique<ChildProcess>(options);
    if (!viewer_->started()) {
        error_ = "cannot start " + command_.front();
        return false;
    }
    return true;
}

bool X11Driver::openWindow(int width, int height, std::chrono::milliseconds patience) {
    window_ = x_->waitForWindow(ViewerTitle, patience);
    if (window_ == 0) {
        error_ = std::string("no \"") + ViewerTitle + "\" window appeared";
        return false;
    }
    // The requested size replaces whatever size the viewer opened with, so a failed placement also
    // fails the opening.
    return resize(width, height);
}

bool X11Driver::resize(int width, int height) {
    if (x_->place(window_, WindowOrigin, WindowOrigin, width, height)) return true;
    error_ = "the window could not be placed with size " + std::to_string(width) + "x" +
             std::to_string(height);
    return false;
}

bool X11Driver::sendKey(unsigned char key) { return x_->sendKey(window_, key); }
Image X11Driver::grab() { return x_->grab(window_); }

bool X11Driver::paint(Rgb colour) {
    x_->fill(window_, colour);
    return true;
}

bool X11Driver::running() { return viewer_ && viewer_->running(); }

// Needs the viewer_ that start() creates, whereas running() and stderrText() also answer before it
// exists.
std::optional<int> X11Driver::waitExit(std::chrono::milliseconds timeout) {
    return viewer_->waitExit(timeout);
}

std::string X11Driver::stderrText() { return viewer_ ? viewer_->stderrText() : ""; }
