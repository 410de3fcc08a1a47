// One host for every build of the viewer that opens an X window: a private
// Xvfb, a connection to it, the window's placement, its pixels and painting
// over it. Two things vary between builds: how the viewer is launched and how
// keys reach it. A backend is a Launcher and a KeyInjector handed to
// startOnXHost().
#ifndef ZENTIL_HARNESS_XHOST_H
#define ZENTIL_HARNESS_XHOST_H

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "clock_link.h"
#include "driver.h"
#include "process.h"
#include "xdisplay.h"

// How the viewer is started on the host's display.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts the viewer with `options`, which hold the caller's folder and
    // settings and the display's; the launcher adds the program and its own.
    // Null, and why in error(), if it cannot be started.
    virtual std::unique_ptr<ChildProcess> launch(ChildOptions options) = 0;
    // The title of the window the viewer opens.
    virtual std::string title() const { return ViewerTitle; }
    // Whether the process launched is the viewer's alone, so that its
    // figures are the viewer's (under wine they are wine's as much).
    virtual bool ownProcess() const = 0;
    // Its standard error with LF line ends.
    virtual std::string stderrText(const ChildProcess& viewer) const { return viewer.stderrText(); }
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// How keys reach the viewer's window.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    // Whether this display takes keys this way; why not in error().
    virtual bool usable(Display* display) = 0;
    // Presses and releases `key.code` with its modifiers held.
    virtual bool send(Display* display, Window window, const TypedKey& key) = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// Key events sent to the window with XSendEvent, modifiers in their state.
std::unique_ptr<KeyInjector> sendEventKeys();

// A new Xvfb, the viewer launched on it; the driver, or why not. With a
// `clock` (the launcher has put the program on it), the driver's
// programClock() drives it.
StartedViewer startOnXHost(std::unique_ptr<Launcher> launcher, std::unique_ptr<KeyInjector> keys,
                           const ViewerStart& how, std::unique_ptr<ClockLink> clock = nullptr);

#endif
