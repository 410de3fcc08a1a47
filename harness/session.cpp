#include "session.h"

#include <sys/stat.h>

#include <cctype>

#include "files.h"

std::string shippedShader(const std::string& name) {
    return readFile(std::string(SHADER_SOURCE_DIR) + "/" + name);
}

std::string artifactDir() {
    std::string dir = ARTIFACT_DIR;
    // The result is not looked at, since mkdir also fails when the folder is already there. Only
    // the last part of the path is made; its parent must exist.
    mkdir(dir.c_str(), 0755);
    return dir;
}

namespace {

// Works on its own copy and keeps the length: "a b/c" becomes "a_b_c". Labels that differ only in
// punctuation end up the same. The cast matters because isalnum is undefined for negative char
// values.
std::string safeName(std::string s) {
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// Where the pictures of a failed check go: the test's name, the backend's
// and the check's label.
std::string artifactBase(const std::string& label) {
    // GoogleTest gives null here when no test is running, hence the fallback name. For the backend
    // "web", the test Keys.Spin and the label "after z", the name ends in "web-Keys_Spin-after_z".
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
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

ViewerSession::ViewerSession(StartedViewer started)
    : driver_(std::move(started.driver)), started_(driver_ != nullptr) {
    // started_ was set in the initializer list, before this line; afterwards driver_ is non-null
    // either way and could no longer tell whether a viewer runs.
    if (!driver_) driver_ = std::make_unique<NotStarted>(std::move(started.error));
}

bool ViewerSession::ready() {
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
        // A failed ASSERT returns from send() alone, leaving the remaining keys unsent. It needs a
        // function that returns void, so callers learn of the failure from GoogleTest and not from
        // a result.
        ASSERT_TRUE(driver_->sendKey(static_cast<unsigned char>(c))) << driver_->error();
    }
}

void ViewerSession::press(ViewState& state, const std::string& keys) {
    // The expected state moves on even if sending then fails, so `state` stands for the keys asked
    // for, not for those that arrived.
    applyKeys(state, keys);
    send(keys);
}

::testing::AssertionResult ViewerSession::showsView(const ViewState& state,
                                                    const std::string& label) {
    const Reference ref = renderReference(state, width_, height_);
    int mismatches = 0;
    Image last;
    const std::optional<Image> shown =
        waitForImage([&] { return driver_->grab(); },
                     [&](const Image& frame) {
                         // Kept outside the lambda so that the failure message can give the count
                         // of the latest comparison.
                         mismatches = countMismatches(frame, ref);
                         return mismatches <= allowedMismatches(frame);
                     },
                     patience_, &last);
    if (shown) return ::testing::AssertionSuccess();

    const std::string base = artifactBase(label);
    Image diff;
    // Compares the last frame once more, this time to draw the difference picture, which is needed
    // only on failure.
    countMismatches(last, ref, &diff);
    writePng(last, base + "-actual.png");
    writePng(ref.drawn, base + "-expected.png");
    writePng(diff, base + "-diff.png");
    return ::testing::AssertionFailure()
           << label << ": " << mismatches << " pixels differ from the reference (at most "
           << allowedMismatches(last) << " allowed) after " << patience_.count() << " s; saved "
           << base << "-*.png; the viewer said:\n"
           << driver_->stderrText();
}

::testing::AssertionResult ViewerSession::showsExactly(const Image& expected,
                                                       const std::string& label) {
    Image last;
    const std::optional<Image> shown =
        waitForImage([&] { return driver_->grab(); },
                     [&](const Image& frame) { return frame == expected; }, patience_, &last);
    if (shown) return ::testing::AssertionSuccess();
    const std::string base = artifactBase(label);
    writePng(last, base + "-actual.png");
    writePng(expected, base + "-expected.png");
    return ::testing::AssertionFailure()
           << label << ": the frame never matched exactly; saved " << base << "-*.png";
}

std::optional<Ending> ViewerSession::ending() {
    if (!ready()) return {};
    const std::optional<int> status = driver_->waitExit(patience_);
    if (!status) {
        ADD_FAILURE() << "the viewer still runs after " << patience_.count() << " s; it said:\n"
                      << driver_->stderrText();
        return {};
    }
    // Standard error is asked for after the exit status has come, so that what the viewer wrote
    // while ending can be in it.
    return Ending{*status, driver_->stderrText()};
}

::testing::AssertionResult ViewerSession::endsCleanly() {
    const std::optional<Ending> end = ending();
    if (!end) return ::testing::AssertionFailure() << "the viewer did not end";
    // Both must hold: a viewer that exits with 0 but prints even a warning does not pass.
    if (end->status != 0 || !end->err.empty())
        return ::testing::AssertionFailure() << "status " << end->status << ", standard error:\n"
                                             << end->err;
    return ::testing::AssertionSuccess();
}
