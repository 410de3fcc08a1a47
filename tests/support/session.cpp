/*
 * Drives one viewer for a test and turns what it draws, writes and returns into gtest results. All
 * constructors end in the one that takes a StartedViewer, which leaves driver_ non-null even when
 * the start failed. openWindow and resize record the size that showsView later renders its
 * reference at, so they come before it. Most frame checks poll the driver for up to patience_ and,
 * on failure, save pictures under a name built from backend, test and label.
 */
#include "session.h"

#include <sys/stat.h>

#include <cctype>

#include "files.h"

std::string shippedShader(const std::string& name, const Program& program) {
    return readFile(std::string(PROJECT_SOURCE_DIR) + "/" + program.sourceDir + "/" + name);
}

std::string artifactDir() {
    std::string dir = ARTIFACT_DIR;
    // The result is not looked at, since mkdir also fails when an earlier call has made the
    // folder. Only the last part of the path is created; its parent must exist.
    mkdir(dir.c_str(), 0755);
    return dir;
}

namespace {

// Turns all but letters and digits into underscores, so that a slash in a test's name cannot point
// into another folder: "start-up" becomes "start_up". Labels that differ only in such characters
// share a file name, and the later picture replaces the earlier.
std::string safeName(std::string s) {
    // isalnum is undefined for negative values, which a plain char above 127 can have; hence the
    // cast.
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// Where the pictures of a failed check go: the test's name, the backend's
// and the check's label.
std::string artifactBase(const std::string& label) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test gtest has no current test info, and the name falls back to "frame".
    const std::string test =
        info ? std::string(info->test_suite_name()) + "." + info->name() : "frame";
    return artifactDir() + "/" + viewerBackend().name() + "-" + safeName(test) + "-" +
           safeName(label);
}

// Stands in for a viewer that could not be started: every call fails, with
// the reason it could not.
class NotStarted : public ViewerDriver {
public:
    explicit NotStarted(std::string why) : why_("the viewer was not started: " + std::move(why)) {}
    bool openWindow(int, int, std::chrono::milliseconds) override { return false; }
    bool resize(int, int) override { return false; }
    bool sendKey(unsigned char) override { return false; }
    Image grab() override { return Image(); }
    bool running() override { return false; }
    std::optional<int> waitExit(std::chrono::milliseconds) override { return {}; }
    std::string stderrText() override { return ""; }
    std::string error() const override { return why_; }

private:
    std::string why_;
};

}  // namespace

ViewerSession::ViewerSession(const ViewerStart& how) : ViewerSession(viewerBackend(), how) {}

ViewerSession::ViewerSession(const ViewerBackend& backend, const ViewerStart& how)
    : ViewerSession(backend.start(how)) {}

// started_ is read from driver_, not from started.driver, which has been moved from by then. This
// relies on driver_ being declared before started_ in the class.
ViewerSession::ViewerSession(StartedViewer started)
    : driver_(std::move(started.driver)), started_(driver_ != nullptr) {
    if (!driver_) driver_ = std::make_unique<NotStarted>(std::move(started.error));
}

bool ViewerSession::ready() {
    // ADD_FAILURE marks the test failed but does not leave it, so callers must look at the result
    // and stop by themselves.
    if (!started_) ADD_FAILURE() << driver_->error();
    return started_;
}

bool ViewerSession::openWindow(int width, int height) {
    if (!ready()) return false;
    if (!driver_->openWindow(width, height, patience_)) {
        ADD_FAILURE() << driver_->error() << "; the viewer said:\n" << driver_->stderrText();
        return false;
    }
    // Recorded only once the driver has succeeded, so that a failed call leaves the size of the
    // last window that worked.
    width_ = width;
    height_ = height;
    return true;
}

bool ViewerSession::resize(int width, int height) {
    if (!ready()) return false;
    if (!driver_->resize(width, height)) {
        ADD_FAILURE() << driver_->error();
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void ViewerSession::send(const std::string& keys) {
    for (char c : keys) {
        // ASSERT_TRUE leaves only this function: the keys after a refused one are not sent, but
        // the calling test runs on.
        ASSERT_TRUE(driver_->sendKey(static_cast<unsigned char>(c))) << driver_->error();
    }
}

void ViewerSession::press(ViewState& state, const std::string& keys) {
    // The model takes all the keys at once and nothing waits for a frame here; a showsView(state,
    // ...) afterwards is what compares the two.
    applyKeys(state, keys);
    send(keys);
}

::testing::AssertionResult ViewerSession::showsView(const ViewState& state,
                                                    const std::string& label) {
    const Reference ref = renderReference(state, width_, height_);
    // Either rendering of the view is accepted. The list holds only addresses, so ref has to live
    // until the call returns.
    return showsOneOf({&ref.drawn, &ref.clipped()}, label);
}

::testing::AssertionResult ViewerSession::showsPicture(const Image& expected,
                                                       const std::string& label) {
    return showsOneOf({&expected}, label);
}

::testing::AssertionResult ViewerSession::showsOneOf(const std::vector<const Image*>& allowed,
                                                     const std::string& label) {
    Image last;
    const std::optional<Image> shown = waitForImage(
        *driver_, [&](const Image& frame) { return matches(frame, allowed); }, patience_, &last);
    if (shown) return ::testing::AssertionSuccess();
    // patience_ is a std::chrono::seconds, so its count is already in seconds.
    return saved(last, allowed, label, "after " + std::to_string(patience_.count()) + " s");
}

::testing::AssertionResult ViewerSession::showsExactly(const Image& expected,
                                                       const std::string& label) {
    Image last;
    // Plain equality with no colour tolerance and no allowed mismatches, which is why a failure
    // here reports no pixel count and saves no difference picture.
    const std::optional<Image> shown = waitForImage(
        *driver_, [&](const Image& frame) { return frame == expected; }, patience_, &last);
    if (shown) return ::testing::AssertionSuccess();
    const std::string base = artifactBase(label);
    writePng(last, base + "-actual.png");
    writePng(expected, base + "-expected.png");
    return ::testing::AssertionFailure()
           << label << ": the frame never matched exactly; saved " << base << "-*.png";
}

::testing::AssertionResult ViewerSession::keepsShowing(const Image& expected,
                                                       std::chrono::milliseconds span,
                                                       const std::string& label) {
    // The predicate has to hold for the frames throughout span, with no patience for a picture
    // still to come: call this once the picture is known to be shown.
    const std::optional<Image> failed = firstFailing(
        *driver_, [&](const Image& frame) { return matches(frame, {&expected}); }, span);
    if (failed) return saved(*failed, {&expected}, label, "while it should have stayed");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ViewerSession::settlesOn(const Image& expected,
                                                    std::chrono::milliseconds span,
                                                    const std::string& label) {
    Image frame;
    // span is how long the picture must hold, patience_ how long the whole wait may take; a frame
    // that matches only in passing is not enough.
    if (waitForSteady(
            *driver_, [&](const Image& shown) { return matches(shown, {&expected}); }, span,
            patience_, &frame))
        return ::testing::AssertionSuccess();
    return saved(frame, {&expected}, label,
                 "or did not stay for " + std::to_string(span.count()) + " ms in " +
                     std::to_string(patience_.count()) + " s");
}

::testing::AssertionResult ViewerSession::changes(const std::string& label) {
    const Image first = driver_->grab();
    Image last;
    // An empty first grab fails at once, because a later real frame would differ from it without
    // the program having moved.
    if (!first.empty() && waitForChange(*driver_, first, patience_, &last))
        return ::testing::AssertionSuccess();
    const std::string base = artifactBase(label);
    writePng(last, base + "-actual.png");
    return ::testing::AssertionFailure()
           << label << ": the frame did not change in " << patience_.count() << " s; saved " << base
           << "-actual.png; the program said:\n"
           << driver_->stderrText();
}

::testing::AssertionResult ViewerSession::saved(const Image& actual,
                                                const std::vector<const Image*>& allowed,
                                                const std::string& label, const std::string& what) {
    // The list must not be empty, as its first picture is saved as the expected one. The count is
    // taken against the whole list, so after showsView the clipped reference counts too but is not
    // among the files.
    const std::string base = artifactBase(label);
    Image diff;
    const int mismatches = countMismatches(actual, allowed, ColourTolerance, &diff);
    writePng(actual, base + "-actual.png");
    writePng(*allowed.front(), base + "-expected.png");
    writePng(diff, base + "-diff.png");
    return ::testing::AssertionFailure()
           << label << ": " << mismatches << " pixels differ from the reference (at most "
           << allowedMismatches(actual) << " allowed) " << what << "; saved " << base
           << "-*.png; the program said:\n"
           << driver_->stderrText();
}

std::optional<Ending> ViewerSession::ending() {
    if (!ready()) return {};
    // Standard error is read after the exit has been seen, so that Ending holds what was written
    // up to the end.
    const std::optional<int> status = driver_->waitExit(patience_);
    if (!status) {
        ADD_FAILURE() << "the viewer still runs after " << patience_.count() << " s; it said:\n"
                      << driver_->stderrText();
        return {};
    }
    return Ending{*status, driver_->stderrText()};
}

::testing::AssertionResult ViewerSession::endsCleanly() {
    const std::optional<Ending> end = ending();
    // ending() has already added a failure of its own here, so the test fails even if the caller
    // drops this result.
    if (!end) return ::testing::AssertionFailure() << "the viewer did not end";
    // Any output on standard error fails the check, even with status 0.
    if (end->status != 0 || !end->err.empty())
        return ::testing::AssertionFailure() << "status " << end->status << ", standard error:\n"
                                             << end->err;
    return ::testing::AssertionSuccess();
}
