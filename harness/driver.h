// What the end-to-end tests, the snapshot tool and the frame benchmark need
// from a running viewer, whatever builds and shows it: a native binary on a
// private X display, the Windows build under wine, or the browser build in
// Chromium or Firefox. One backend per file, each with a function that makes
// it; a program links the ones it uses.
#ifndef ZENTIL_HARNESS_DRIVER_H
#define ZENTIL_HARNESS_DRIVER_H

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image.h"
#include "viewer_contract.h"

// A program the backends start, as every build of it is named and shows it:
// the viewer, the lit-cube example, or the starter.
struct Program {
    const char* name;       // the executable without its extension; NAME.html in a browser
    const char* title;      // its window's title
    const char* sourceDir;  // where this project keeps it and its shaders
};
inline constexpr Program ColourCube{"colorcube", ViewerTitle, "src"};
inline constexpr Program LitCube{"lit-cube", "Lit Cube", "examples/lit-cube"};
inline constexpr Program Starter{"starter", "Starter", "examples/starter"};
inline constexpr Program Programs[] = {ColourCube, LitCube, Starter};

// How long any one wait may take before a check fails instead of hanging.
inline constexpr std::chrono::seconds Patience(30);

struct ViewerStart {
    std::string workdir;           // the folder the shader files are read from
    std::vector<std::string> env;  // extra NAME=VALUE settings; see ViewerBackend::environment()
    int closedStream = -1;         // 0, 1 or 2: started with it closed; see closesStreams()
    // When the run is ended, whatever the program is doing then (on the X
    // host: the program and its display, so that no call on it can outlast
    // this); never by default.
    std::chrono::steady_clock::time_point endBy = std::chrono::steady_clock::time_point::max();
};

// Abilities of a running viewer that only some backends have; the driver's
// accessor for one returns null where it is absent.

// The viewer's own process, as the system sees it.
class ProcessFigures {
public:
    virtual ~ProcessFigures() = default;
    // Resident memory in KiB and user plus system CPU time in milliseconds;
    // -1 if they cannot be read.
    virtual long residentKiB() = 0;
    virtual double cpuMs() = 0;
    // Its command line, as the system started it.
    virtual std::vector<std::string> commandLine() = 0;
    // When it was started.
    virtual std::chrono::steady_clock::time_point startedAt() = 0;
};

// Reading and covering the window from outside the viewer.
class WindowAccess {
public:
    virtual ~WindowAccess() = default;
    // Covers the window with one colour.
    virtual bool paint(Rgb colour) = 0;
    // Tells the program that its window was uncovered, so that it draws it
    // again as it would after another window had covered it.
    virtual bool expose() = 0;
    // One pixel, read without a whole grab: fast enough to watch every frame
    // of thousands; black if it cannot be read.
    virtual Rgb pixel(int x, int y) = 0;
};

// Keys that type no character: arrows, function keys and the like.
class NamedKeys {
public:
    virtual ~NamedKeys() = default;
    // Presses and releases the key of this name; false, and why in the
    // driver's error(), if no key has it. The names are the backend's own.
    virtual bool sendNamedKey(const std::string& name) = 0;
};

// Dragging across the window with a pointer held down (DragStep in
// viewer_contract.h).
class PointerInput {
public:
    virtual ~PointerInput() = default;
    // Drags from the window's centre by (dx, dy) with a finger on a touch
    // screen, or with the mouse's button held.
    enum class Pointer { Mouse, Finger };
    virtual bool drag(int dx, int dy, Pointer pointer) = 0;
};

// A mouse's buttons pressed over the window as a user presses them, at
// window pixels from its client area's top-left corner, as GLUT's mouse and
// motion callbacks report them. Buttons by X's numbers: 1 left, 2 middle, 3
// right. Each returns once the program's display has taken the events.
class MouseButtons {
public:
    virtual ~MouseButtons() = default;
    virtual bool click(int button, int x, int y) = 0;
    // Pressed at (x0, y0), moved to (x1, y1) with the button held, released
    // there.
    virtual bool drag(int button, int x0, int y0, int x1, int y1) = 0;
    // Opens the menu attached to the button with a press at (x, y) and picks
    // its entry-th entry (1 the first): the pointer moved over that entry
    // and the button released there once the menu shows the entry lit.
    virtual bool pickMenu(int button, int x, int y, int entry) = 0;
};

// Hearing of new frames without reading the picture: where a grab is dear
// (a browser's screenshot), the waits sleep until the program draws instead
// of grabbing again and again.
class FrameSignal {
public:
    virtual ~FrameSignal() = default;
    // Returns once the program has drawn a frame, and it shows, since the
    // picture last grabbed, or after `atMost` if it has drawn none.
    virtual void awaitFrame(std::chrono::milliseconds atMost) = 0;
};

class ViewerDriver {
public:
    virtual ~ViewerDriver() = default;

    // Waits until the window is shown, then gives it this size; 0 x 0 keeps
    // the size it opened with.
    virtual bool openWindow(int width, int height, std::chrono::milliseconds patience) = 0;
    // Gives the window this client-area size; true once the window has it.
    virtual bool resize(int width, int height) = 0;
    // Types one character as a user would (Shift for upper case, Control for
    // codes 1 to 26); false, and why in error(), if no key types it.
    virtual bool sendKey(unsigned char key) = 0;
    // The window's picture as shown now; empty if it cannot be read.
    virtual Image grab() = 0;
    virtual bool running() = 0;
    // The exit status once the viewer has ended; nothing after the timeout.
    virtual std::optional<int> waitExit(std::chrono::milliseconds timeout) = 0;
    // What the viewer wrote to its standard error stream, with LF line ends.
    virtual std::string stderrText() = 0;
    // Why the last operation failed.
    virtual std::string error() const = 0;
    // The limit of its sandbox that the viewer reached ("1 GiB of memory"),
    // once it has ended; empty if none, or if it runs in no such sandbox.
    virtual std::string limitReached() { return ""; }
    // Why the run can no longer be driven, whatever the viewer does next:
    // it closed the harness's connection to its display, or held the display
    // until the run was ended at ViewerStart::endBy. Empty while it can be;
    // once not, every operation fails and the viewer is ended.
    virtual std::string lost() { return ""; }

    virtual ProcessFigures* processFigures() { return nullptr; }
    virtual WindowAccess* windowAccess() { return nullptr; }
    virtual NamedKeys* namedKeys() { return nullptr; }
    virtual PointerInput* pointerInput() { return nullptr; }
    virtual MouseButtons* mouseButtons() { return nullptr; }
    virtual FrameSignal* frameSignal() { return nullptr; }
};

// How the harness reports a failure, everywhere: a call that can fail
// answers with something that tests false (false, null, an empty optional)
// and the object asked says why in error(). A start, which has no object to
// ask until it succeeds, answers with a Started: the driver, or why none
// could be started. A viewer that starts and then fails is started.
template <typename Driver>
struct Started {
    std::unique_ptr<Driver> driver;
    std::string error;
    explicit operator bool() const { return driver != nullptr; }
};
using StartedViewer = Started<ViewerDriver>;

// The kinds of special file a test may give the viewer as a shader file.
enum class SpecialFile { Fifo, Device, SymbolicLink };

// A way of starting the viewer, and what it can be started with beyond a
// folder of regular files.
class ViewerBackend {
public:
    virtual ~ViewerBackend() = default;
    // "native", "wine", "web": for messages and file names.
    virtual const char* name() const = 0;
    virtual StartedViewer start(const ViewerStart& how) const = 0;
    // Whether ViewerStart::env reaches the viewer; where it does not, a start
    // with settings fails rather than run without them.
    virtual bool environment() const = 0;
    // Whether the viewer meets a shader file of this kind as it is.
    virtual bool reads(SpecialFile kind) const = 0;
    // Whether ViewerStart::closedStream reaches the viewer; where it does
    // not, a start with one fails rather than run with the stream open.
    virtual bool closesStreams() const = 0;
};

// The backend a test program was built with (one per program, chosen in
// tests/support/backend.cpp), starting `program`.
const ViewerBackend& viewerBackend(const Program& program);
// The same for the viewer.
inline const ViewerBackend& viewerBackend() { return viewerBackend(ColourCube); }

#endif
