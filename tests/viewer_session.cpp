/*
 * Drives the viewer on a private X display and compares its window with expected pictures. The
 * constructor creates the X client and the viewer only if the display came up, so ready() has to
 * pass before they are used; openWindow() calls it, finds the window and sets the size that
 * showsView() renders its reference at. Both picture checks poll until a frame fits or patience
 * runs out, then save PNGs named after the test and the label.
 */
#include "viewer_session.h"

#include <sys/stat.h>

std::string artifactDir() {
    std::string dir = ARTIFACT_DIR;
    // Fails when the folder already exists, which is the usual case after the first call.
    mkdir(dir.c_str(), 0755);
    return dir;
}

namespace {

// Keeps the '/' in parameterised test names from being read as a folder in the file path.
std::string safeName(std::string s) {
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

std::string currentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no info, hence the fixed name.
    return info ? safeName(std::string(info->test_suite_name()) + "." + info->name()) : "frame";
}

}  // namespace

ViewerSession::ViewerSession(const std::string& workdir, std::vector<std::string> env,
                             std::vector<std::string> launcher) {
    if (!xvfb_.ok()) return;
    // Keep Mesa's shader cache out of the tests: it would write under $HOME,
    // and it takes one text compiled for two stages for a cache hit, which
    // defers the second compile to the link and changes the message.
    env.push_back("MESA_SHADER_CACHE_DISABLE=true");
#ifdef VIEWER_SANITIZER_ENV
    // Added after the caller's settings, so these win over the same name: ViewerProcess sets them
    // in order and overwrites.
    env.push_back(VIEWER_SANITIZER_ENV);
    env.push_back(VIEWER_LSAN_OPTIONS);
#endif
    x_.reset(new XClient(xvfb_.name()));
    // The viewer is the launcher's last argument, or the whole command if no launcher is given.
    launcher.push_back(COLORCUBE_PATH);
    viewer_.reset(new ViewerProcess(launcher, xvfb_.name(), workdir, env));
}

bool ViewerSession::ready() {
    // Comes first because x_ and viewer_ are null without a display.
    if (!xvfb_.ok()) {
        ADD_FAILURE() << xvfb_.error();
        return false;
    }
    if (!x_->ok() || !viewer_->started()) {
        ADD_FAILURE() << "cannot connect to " << xvfb_.name() << " or start " << COLORCUBE_PATH;
        return false;
    }
    return true;
}

bool ViewerSession::openWindow(int width, int height) {
    if (!ready()) return false;
    window_ = x_->waitForWindow("Color Cube", patience_);
    if (window_ == 0) {
        ADD_FAILURE() << "no \"Color Cube\" window appeared; viewer said:\n"
                      << viewer_->stderrText();
        return false;
    }
    return resize(width, height);
}

bool ViewerSession::resize(int width, int height) {
    if (!x_->place(window_, 16, 16, width, height)) {
        ADD_FAILURE() << "the window could not be placed at 16,16 size " << width << "x" << height;
        return false;
    }
    // Stored only once the window is placed, so a failed resize keeps the old size.
    width_ = width;
    height_ = height;
    return true;
}

void ViewerSession::send(const std::string& keys) {
    for (char c : keys) {
        // A failed ASSERT leaves only this function; the caller carries on.
        ASSERT_TRUE(x_->sendKey(window_, static_cast<unsigned char>(c)))
            << "no key for code " << int(c);
    }
}

::testing::AssertionResult ViewerSession::showsView(const ViewState& state,
                                                    const std::string& label) {
    const Reference ref = renderReference(state, width_, height_);
    int mismatches = 0;
    bool accepted = false;
    Image last = x_->waitFor(
        window_,
        [&](const Image& frame) {
            // Overwritten for each frame, so the failure message gives the count of the last one
            // compared. A 512 by 512 frame may have 262144 / 2000 = 131 mismatches.
            mismatches = countMismatches(frame, ref, ColourTolerance);
            return mismatches <= allowedMismatches(frame);
        },
        patience_, &accepted);
    if (accepted) return ::testing::AssertionSuccess();

    const std::string base = artifactDir() + "/" + currentTestName() + "-" + safeName(label);
    Image diff;
    // Counts again only to fill the difference picture.
    countMismatches(last, ref, ColourTolerance, &diff);
    writePng(last, base + "-actual.png");
    writePng(ref.drawn, base + "-expected.png");
    writePng(diff, base + "-diff.png");
    return ::testing::AssertionFailure()
           << label << ": " << mismatches << " pixels differ from the reference (at most "
           << allowedMismatches(last) << " allowed) after " << patience_.count() << " s; saved "
           << base << "-*.png";
}

::testing::AssertionResult ViewerSession::showsExactly(const Image& expected,
                                                       const std::string& label) {
    bool accepted = false;
    Image last = x_->waitFor(
        window_, [&](const Image& frame) { return frame == expected; }, patience_, &accepted);
    if (accepted) return ::testing::AssertionSuccess();
    const std::string base = artifactDir() + "/" + currentTestName() + "-" + safeName(label);
    writePng(last, base + "-actual.png");
    writePng(expected, base + "-expected.png");
    return ::testing::AssertionFailure()
           << label << ": the frame never matched exactly; saved " << base << "-*.png";
}
