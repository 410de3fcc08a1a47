// The native viewer on its own private X display.
#ifndef ZENTIL_HARNESS_X11_DRIVER_H
#define ZENTIL_HARNESS_X11_DRIVER_H

#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "process.h"
#include "xdisplay.h"

// The viewer built beside the tests, and the folder that holds it and its
// shaders.
const std::string& nativeViewerPath();
const std::string& nativeViewerDir();

class X11Driver : public ViewerDriver {
public:
    // `command` starts the viewer: by default the one built here, or it under
    // valgrind, or an installed one through its launcher.
    explicit X11Driver(std::vector<std::string> command = {nativeViewerPath()});

    bool start(const ViewerStart& how) override;
    bool openWindow(int width, int height, std::chrono::milliseconds patience) override;
    bool resize(int width, int height) override;
    bool sendKey(unsigned char key) override;
    Image grab() override;
    bool paint(Rgb colour) override;
    bool running() override;
    std::optional<int> waitExit(std::chrono::milliseconds timeout) override;
    std::string stderrText() override;
    std::string error() const override { return error_; }
    bool supports(Feature) const override { return true; }

    // For the long runs: the process, and the window's pixels one at a time.
    ChildProcess& process() { return *viewer_; }
    XClient& client() { return *x_; }
    Window window() const { return window_; }

private:
    std::vector<std::string> command_;
    Xvfb xvfb_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<ChildProcess> viewer_;
    Window window_ = 0;
    std::string error_;
};

#endif
