// The real viewer on its own private X display, with its window placed on
// the screen and helpers that wait for an expected frame.
#ifndef ZENTIL_TESTS_VIEWER_SESSION_H
#define ZENTIL_TESTS_VIEWER_SESSION_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cube_reference.h"
#include "viewer_process.h"
#include "xdriver.h"

// How long any one wait may take before the test fails instead of hanging.
const std::chrono::seconds Patience(30);

// Llvmpipe and the reference differ only by rounding: a channel by a unit
// inside a face, and a few pixels whose centres lie within rounding of a
// silhouette edge (two at most are seen here). Allow 2 units per channel and
// 0.05 % of the pixels: an edge moved by one pixel, a wrong colour or a wrong
// view differs in far more.
const int ColourTolerance = 2;
inline int allowedMismatches(const Image& image) { return image.width * image.height / 2000; }

class ViewerSession {
public:
    // Starts the viewer from `workdir` (by default the build folder, which
    // holds its shaders) on a new private display, with extra environment
    // settings and, if given, under a launcher such as valgrind.
    explicit ViewerSession(const std::string& workdir = COLORCUBE_DIR,
                           std::vector<std::string> env = {},
                           std::vector<std::string> launcher = {});

    // The display and the viewer process were started; fails the test if not.
    bool ready();
    // Waits for the window, moves it fully onto the screen (a new window
    // opens one pixel off the corner) at the given size. Fails the test if
    // that cannot be done.
    bool openWindow(int width = 512, int height = 512);
    bool resize(int width, int height);

    void send(const std::string& keys);
    // Sends the keys and applies them to the model of the view parameters.
    void press(ViewState& state, const std::string& keys) {
        applyKeys(state, keys);
        send(keys);
    }
    // Waits until the window shows the picture of `state`; on failure saves
    // the frame, the reference and the difference under `label`.
    ::testing::AssertionResult showsView(const ViewState& state, const std::string& label);
    ::testing::AssertionResult showsExactly(const Image& expected, const std::string& label);
    Image grab() { return x_->grab(window_); }
    // One pixel of the window, read without grabbing the whole frame.
    Rgb pixel(int x, int y) { return x_->pixel(window_, x, y); }
    bool waitForPixel(int x, int y, Rgb want, std::chrono::milliseconds timeout) {
        return x_->waitForPixel(
            window_, x, y, [&](Rgb p) { return p == want; }, timeout);
    }
    // Paints over the window from outside, as a stale picture would look.
    void paint(Rgb colour) { x_->fill(window_, colour); }

    ViewerProcess& process() { return *viewer_; }
    void setPatience(std::chrono::seconds patience) { patience_ = patience; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    Xvfb xvfb_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<ViewerProcess> viewer_;
    Window window_ = 0;
    int width_ = 512;
    int height_ = 512;
    std::chrono::seconds patience_ = Patience;
};

// Where failing frames are saved, created on demand.
std::string artifactDir();

#endif
