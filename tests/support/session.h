// A viewer under test, started through the backend this test program was
// built with, and the checks the end-to-end tests make on it: the frame shows
// a view, the program ends as it should.
#ifndef ZENTIL_HARNESS_SESSION_H
#define ZENTIL_HARNESS_SESSION_H

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cube_reference.h"
#include "driver.h"
#include "waits.h"

// The project's own shader file of this name, as the program ships it.
std::string shippedShader(const std::string& name, const Program& program = ColourCube);
// Where failing frames are saved; created on demand.
std::string artifactDir();

// A key as a test's name shows it: "Esc", or the character itself.
inline std::string keyName(char key) { return key == 27 ? "Esc" : std::string(1, key); }

struct Ending {
    int status;
    std::string err;  // the whole standard error stream
};

class ViewerSession {
public:
    // Starts the viewer from `how.workdir` (empty: the folder the build put
    // its shaders in), with this program's backend or another.
    explicit ViewerSession(const ViewerStart& how = {});
    ViewerSession(const ViewerBackend& backend, const ViewerStart& how);
    // A viewer started already; if it could not be, every operation fails
    // with the reason.
    explicit ViewerSession(StartedViewer started);

    // The viewer was started; fails the test if not.
    bool ready();
    // Waits for the window and gives it this size; fails the test if that
    // cannot be done.
    bool openWindow(int width = ViewerSize, int height = ViewerSize);
    bool resize(int width, int height);

    void send(const std::string& keys);
    // Sends the keys and applies them to the model of the view parameters.
    void press(ViewState& state, const std::string& keys);
    // Waits until the window shows the picture of `state`; on failure saves
    // the frame, the reference and the difference under `label`.
    ::testing::AssertionResult showsView(const ViewState& state, const std::string& label);
    // The same for a reference picture of another program.
    ::testing::AssertionResult showsPicture(const Image& expected, const std::string& label);
    ::testing::AssertionResult showsExactly(const Image& expected, const std::string& label);
    // Grabs for `span` and fails at the first frame that is not the
    // reference picture, as a still program's frame must stay.
    ::testing::AssertionResult keepsShowing(const Image& expected, std::chrono::milliseconds span,
                                            const std::string& label);
    // Waits until the frame is the reference picture and has stayed so for
    // `span`: for a moving program asked to stop, whose frames may pass the
    // picture before it has stopped.
    ::testing::AssertionResult settlesOn(const Image& expected, std::chrono::milliseconds span,
                                         const std::string& label);
    // Waits until the window shows another frame than the one it shows now,
    // as a moving program's does.
    ::testing::AssertionResult changes(const std::string& label);
    Image grab() { return driver_->grab(); }

    // How the viewer ended; nothing (and a failure that says what it wrote)
    // if it is still running after the patience.
    std::optional<Ending> ending();
    // Ended with status 0 and wrote nothing, as after a quit key.
    ::testing::AssertionResult endsCleanly();

    // The viewer's driver; one that fails every call if none was started.
    ViewerDriver& driver() { return *driver_; }
    void setPatience(std::chrono::seconds patience) { patience_ = patience; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    // Waits until the frame is near one of the pictures within the
    // reference tolerance; on failure saves it, the first picture and the
    // difference.
    ::testing::AssertionResult showsOneOf(const std::vector<const Image*>& allowed,
                                          const std::string& label);
    ::testing::AssertionResult saved(const Image& actual, const std::vector<const Image*>& allowed,
                                     const std::string& label, const std::string& what);

    std::unique_ptr<ViewerDriver> driver_;
    bool started_ = false;
    int width_ = ViewerSize;
    int height_ = ViewerSize;
    std::chrono::seconds patience_ = Patience;
};

// The viewer started from the build's folder, its window open and its first
// frame matched: what most tests start from.
class ViewerAtStartUp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.openWindow());
        ASSERT_TRUE(session.showsView(state, "start-up"));
        first = session.grab();
    }

    ViewerSession session;
    ViewState state;
    Image first;  // the start-up frame
};

#endif
