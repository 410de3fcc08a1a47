// The Windows build of the viewer under wine, each on its own private X
// display with its own wine prefix: one wine server serves one display, so
// viewers on different displays cannot share a prefix.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver.h"
#include "files.h"
#include "process.h"
#include "xdisplay.h"

namespace {

// The folder holding colorcube.exe, its shaders and its DLLs, and a wine
// prefix prepared once (wineboot), copied for every viewer.
const std::string ViewerDir = WINE_VIEWER_DIR;
const std::string PreparedPrefix = WINE_PREFIX;

// Runs a helper program to its end; true if it ended with status 0.
bool runToEnd(std::vector<std::string> argv, std::vector<std::string> env = {}) {
    ChildProcess helper(ChildOptions{std::move(argv), "", std::move(env)});
    const std::optional<int> status = helper.started() ? helper.waitExit(Patience) : std::nullopt;
    return status && *status == 0;
}

class WineDriver : public ViewerDriver {
public:
    ~WineDriver() override;

    bool start(const ViewerStart& how) override;
    bool openWindow(int width, int height, std::chrono::milliseconds patience) override;
    bool resize(int width, int height) override;
    bool sendKey(unsigned char key) override;
    Image grab() override;
    bool paint(Rgb colour) override;
    bool running() override { return viewer_ && viewer_->running(); }
    std::optional<int> waitExit(std::chrono::milliseconds timeout) override {
        return viewer_->waitExit(timeout);
    }
    std::string stderrText() override;
    std::string error() const override { return error_; }
    // Resident memory and CPU time would be wine's as much as the viewer's.
    bool supports(Feature feature) const override { return feature != Feature::ProcessFigures; }

private:
    std::string prefix() const { return home_ / "prefix"; }
    // Where wine shows the GL drawing: a child of the top-level window that
    // covers its client area; the top-level itself until that exists.
    Window glWindow();
    bool press(KeyCode code, bool down);

    TempDir home_{"zentil-wine"};
    bool prefixMade_ = false;
    Xvfb xvfb_;
    std::unique_ptr<XClient> x_;
    // A second connection for XTEST: wine drops the modifiers of keys sent
    // with XSendEvent, while XTEST keys arrive as typed.
    Display* keys_ = nullptr;
    std::unique_ptr<ChildProcess> viewer_;
    Window top_ = 0;
    std::string error_;
};

WineDriver::~WineDriver() {
    viewer_.reset();
    // The prefix's server and wine's background programs would otherwise
    // outlive the test on a display that is about to go.
    if (prefixMade_) runToEnd({"wineserver", "-k"}, {"WINEPREFIX=" + prefix()});
    if (keys_ != nullptr) XCloseDisplay(keys_);
}

bool WineDriver::start(const ViewerStart& how) {
    if (!home_.ok()) {
        error_ = "cannot make a temporary folder";
        return false;
    }
    if (!xvfb_.ok()) {
        error_ = xvfb_.error();
        return false;
    }
    // Hard links make the copy take milliseconds, but wine writes a registry
    // file that has more than one link in place: those three are copied.
    const std::string& from = PreparedPrefix;
    if (!runToEnd({"cp", "-al", from, prefix()}) ||
        !runToEnd({"cp", "--remove-destination", from + "/system.reg", from + "/user.reg",
                   from + "/userdef.reg", prefix()})) {
        error_ = "cannot copy the wine prefix " + PreparedPrefix;
        return false;
    }
    prefixMade_ = true;
    x_ = std::make_unique<XClient>(xvfb_.name());
    keys_ = XOpenDisplay(xvfb_.name().c_str());
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!x_->ok() || keys_ == nullptr ||
        !XTestQueryExtension(keys_, &event, &errorBase, &major, &minor)) {
        error_ = "cannot connect to the display " + xvfb_.name() + " with XTEST";
        return false;
    }
    ChildOptions options{{"wine", ViewerDir + "/colorcube.exe"},
                         how.workdir.empty() ? ViewerDir : how.workdir,
                         how.env};
    options.env.insert(options.env.end(),
                       {"DISPLAY=" + xvfb_.name(), "WINEPREFIX=" + prefix(), "WINEDEBUG=-all",
                        // No offer to download Mono or Gecko.
                        "WINEDLLOVERRIDES=mscoree,mshtml=",
                        // As for the native viewer: no shader cache under $HOME.
                        "MESA_SHADER_CACHE_DISABLE=true"});
    options.closed = how.closedStream;
    viewer_ = std::make_unique<ChildProcess>(options);
    if (!viewer_->started()) {
        error_ = "cannot start wine";
        return false;
    }
    return true;
}

bool WineDriver::openWindow(int width, int height, std::chrono::milliseconds patience) {
    top_ = x_->waitForWindow(ViewerTitle, patience);
    if (top_ == 0) {
        error_ = std::string("no \"") + ViewerTitle + "\" window appeared";
        return false;
    }
    return resize(width, height);
}

Window WineDriver::glWindow() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = top_;
    if (XQueryTree(keys_, top_, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == top_; ++i) {
            XWindowAttributes attrs;
            if (XGetWindowAttributes(keys_, children[i], &attrs) != 0 &&
                attrs.map_state == IsViewable) {
                found = children[i];
            }
        }
        if (children != nullptr) XFree(children);
    }
    return found;
}

bool WineDriver::resize(int width, int height) {
    if (!x_->place(top_, WindowOrigin, WindowOrigin, width, height)) {
        error_ = "the window could not be placed with size " + std::to_string(width) + "x" +
                 std::to_string(height);
        return false;
    }
    // Keys go to the window with the input focus; there is no window
    // manager to give it.
    XSetInputFocus(keys_, top_, RevertToParent, CurrentTime);
    XSync(keys_, False);
    return true;
}

bool WineDriver::press(KeyCode code, bool down) {
    return code != 0 && XTestFakeKeyEvent(keys_, code, down ? True : False, CurrentTime) != 0;
}

bool WineDriver::sendKey(unsigned char key) {
    const std::optional<TypedKey> typed = keyFor(keys_, key);
    if (!typed) {
        error_ = "no key types this character";
        return false;
    }
    std::vector<KeyCode> modifiers;
    if (typed->modifiers & ControlMask) modifiers.push_back(XKeysymToKeycode(keys_, XK_Control_L));
    if (typed->modifiers & ShiftMask) modifiers.push_back(XKeysymToKeycode(keys_, XK_Shift_L));
    bool ok = true;
    for (KeyCode m : modifiers) ok = press(m, true) && ok;
    ok = press(typed->code, true) && press(typed->code, false) && ok;
    for (KeyCode m : modifiers) ok = press(m, false) && ok;
    XFlush(keys_);
    if (!ok) error_ = "XTEST did not take the key";
    return ok;
}

Image WineDriver::grab() { return x_->grab(glWindow()); }

bool WineDriver::paint(Rgb colour) {
    // Over the GL child: painting the top-level beneath it would not show.
    x_->fill(glWindow(), colour);
    return true;
}

std::string WineDriver::stderrText() {
    std::string text = viewer_ ? viewer_->stderrText() : "";
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lf += text[i];
    }
    return lf;
}

}  // namespace

std::unique_ptr<ViewerDriver> makeViewerDriver() { return std::make_unique<WineDriver>(); }
const char* viewerBackendName() { return "wine"; }
