// What the end-to-end tests need from a running viewer, whatever builds and
// shows it: a native binary on a private X display, the Windows build under
// wine, or the browser build in headless Chromium. One backend per file.
#ifndef ZENTIL_HARNESS_DRIVER_H
#define ZENTIL_HARNESS_DRIVER_H

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

// What every build of the viewer shows: its window's title and first size.
const char* const ViewerTitle = "Color Cube";
const int ViewerSize = 512;
// How long any one wait may take before a check fails instead of hanging.
const std::chrono::seconds Patience(30);

struct ViewerStart {
    std::string workdir;           // the folder the shader files are read from
    std::vector<std::string> env;  // extra NAME=VALUE settings, where the backend has them
    int closedStream = -1;         // 0, 1 or 2: that standard stream closed, where it can be
};

// What some backends cannot do; a test that needs one skips elsewhere.
enum class Feature {
    Environment,     // ViewerStart::env reaches the viewer (MESA_* overrides)
    PaintOver,       // paint(): draw over the window from outside
    SpecialFiles,    // FIFOs, devices and symbolic links as shader files
    ProcessFigures,  // resident memory and CPU time of the viewer
    ClosedStreams,   // ViewerStart::closedStream
};

class ViewerDriver {
public:
    virtual ~ViewerDriver() = default;

    // Starts the viewer. False (and why, in error()) if it could not be
    // started at all; a viewer that starts and then fails is not an error.
    virtual bool start(const ViewerStart& how) = 0;
    // Waits until the window is shown, then gives it this size.
    virtual bool openWindow(int width, int height, std::chrono::milliseconds patience) = 0;
    // Gives the window this client-area size; true once the window has it.
    virtual bool resize(int width, int height) = 0;
    // Types one character as a user would (Shift for upper case, Control for
    // codes 1 to 26).
    virtual bool sendKey(unsigned char key) = 0;
    // The window's picture as shown now; empty if it cannot be read.
    virtual Image grab() = 0;
    // Covers the window with one colour from outside the viewer.
    virtual bool paint(Rgb colour) = 0;
    virtual bool running() = 0;
    // The exit status once the viewer has ended; nothing after the timeout.
    virtual std::optional<int> waitExit(std::chrono::milliseconds timeout) = 0;
    // What the viewer wrote to its standard error stream, with LF line ends.
    virtual std::string stderrText() = 0;
    virtual std::string error() const = 0;
    virtual bool supports(Feature feature) const = 0;
};

// The backend this test program was built with.
std::unique_ptr<ViewerDriver> makeViewerDriver();
// Its name ("x11", "wine", "web"), for messages and file names.
const char* viewerBackendName();

#endif
