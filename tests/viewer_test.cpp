// The viewer driven as a user drives it: keys typed into its window, the
// window resized, and every frame compared with an independent reference
// picture. Runs against every build of the viewer that has a backend.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cube_reference.h"
#include "driver.h"
#include "files.h"
#include "session.h"
#include "viewer_cases.h"

// Beside KeyCase, where GoogleTest looks for it.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

namespace {

class KeySequences : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequences, FramesMatchTheReference) {
    const KeyCase& c = GetParam();
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    ViewState state;
    ASSERT_TRUE(session.showsView(state, "start-up"));
    if (c.width != ViewerSize || c.height != ViewerSize) {
        ASSERT_TRUE(session.resize(c.width, c.height));
        ASSERT_TRUE(session.showsView(state, "resized"));
    }
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        session.press(state, c.steps[i]);
        ASSERT_TRUE(session.showsView(state, "step " + std::to_string(i + 1)));
    }
    EXPECT_TRUE(session.driver().running()) << session.driver().stderrText();
}

INSTANTIATE_TEST_SUITE_P(Viewer, KeySequences, ::testing::ValuesIn(keyCases()),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

// Drags across the window, where a backend can make them: each types the
// orbit keys for its offset (DragStep pixels a key, toward zero), and the
// frame then shows what those keys show.
struct DragCase {
    const char* name;
    PointerInput::Pointer pointer;
    std::vector<std::pair<int, int>> drags;  // (dx, dy) each, from the centre
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

// The keys that a drag by (dx, dy) types, as the window's owner documents.
std::string keysOfDrag(int dx, int dy) {
    const int down = dy / DragStep;  // toward zero, as the offset's whole steps
    const int right = dx / DragStep;
    return std::string(std::size_t(down >= 0 ? down : -down), down >= 0 ? 'o' : 'O') +
           std::string(std::size_t(right >= 0 ? right : -right), right >= 0 ? 'p' : 'P');
}

class Drags : public ::testing::TestWithParam<DragCase> {};

TEST_P(Drags, FramesMatchTheKeysTheyType) {
    const DragCase& c = GetParam();
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    PointerInput* pointer = session.driver().pointerInput();
    if (pointer == nullptr) GTEST_SKIP() << viewerBackend().name() << " makes no drags";
    ViewState state;
    // The whole cube in view, where an orbit shows.
    session.press(state, "r");
    ASSERT_TRUE(session.showsView(state, "start-up"));
    for (std::size_t i = 0; i < c.drags.size(); ++i) {
        const auto [dx, dy] = c.drags[i];
        ASSERT_TRUE(pointer->drag(dx, dy, c.pointer)) << session.driver().error();
        for (const char key : keysOfDrag(dx, dy)) applyKey(state, static_cast<unsigned char>(key));
        ASSERT_TRUE(session.showsView(state, "drag " + std::to_string(i + 1)));
    }
    EXPECT_TRUE(session.driver().running()) << session.driver().stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, Drags,
    ::testing::Values(
        // Down, then right and a little up: o then p and O; a drag of less
        // than a step types nothing.
        DragCase{
            "SwipeWithOneFinger", PointerInput::Pointer::Finger, {{0, 100}, {65, -17}, {5, -11}}},
        // Up and left at once, then down past where it began.
        DragCase{"DragWithTheMouse", PointerInput::Pointer::Mouse, {{-90, -40}, {30, 130}}}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

using Viewer = ViewerAtStartUp;

TEST_F(Viewer, SpaceRestoresTheStartUpFrameExactly) {
    const KeyCase& c = spaceRestoresCase();
    session.press(state, c.steps[0]);
    ASSERT_TRUE(session.showsView(state, "moved"));
    ASSERT_NE(session.grab(), first);

    session.send(c.steps[1]);
    EXPECT_TRUE(session.showsExactly(first, "after space"));
}

TEST_F(Viewer, ResizeKeepsTheViewportAndAspectInStep) {
    ASSERT_TRUE(session.resize(WideWidth, WideHeight));
    ASSERT_TRUE(session.showsView(state, sizeName(WideWidth, WideHeight)));
    ASSERT_TRUE(session.resize(ViewerSize, ViewerSize));
    EXPECT_TRUE(session.showsView(state, sizeName(ViewerSize, ViewerSize) + " again"));
}

// Every key but the quit keys asks for a new frame, even one that changes
// nothing: paint over the window, send the key, and the picture comes back.
TEST_F(Viewer, EveryOtherKeyRedraws) {
    WindowAccess* window = session.driver().windowAccess();
    if (window == nullptr)
        GTEST_SKIP() << viewerBackend().name() << " cannot paint over the window";
    for (char k : std::string("x\x01{~1p ")) {
        const std::string label = "after key " + std::to_string(int(static_cast<unsigned char>(k)));
        ASSERT_TRUE(window->paint(Rgb{0, 0, 0}));
        ASSERT_NE(session.grab(), first);
        session.send(std::string(1, k));
        ASSERT_TRUE(session.showsExactly(first, label));
    }
}

class QuitKeys : public ViewerAtStartUp, public ::testing::WithParamInterface<char> {};

TEST_P(QuitKeys, EndTheViewerWithStatusZero) {
    session.send(std::string(1, GetParam()));
    EXPECT_TRUE(session.endsCleanly());
}

INSTANTIATE_TEST_SUITE_P(Viewer, QuitKeys, ::testing::ValuesIn(quitKeys()),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return keyName(info.param);
                         });

// Started with one standard stream closed, the viewer must not let the next
// file or connection it opens take that descriptor: the X connection would
// take standard error's, a message would corrupt it and the exit then hang.
class ClosedStream : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!viewerBackend().closesStreams())
            GTEST_SKIP() << viewerBackend().name() << " cannot close the viewer's standard streams";
    }
};

TEST_P(ClosedStream, NormalStartDrawsAndQuits) {
    ViewerSession session(ViewerStart{"", {}, GetParam()});
    ASSERT_TRUE(session.openWindow());
    ASSERT_TRUE(session.showsView(ViewState(), "start-up"));
    session.send("q");
    EXPECT_TRUE(session.endsCleanly());
}

TEST_P(ClosedStream, MissingShaderEndsWithStatusOne) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ViewerSession session(ViewerStart{dir.path(), {}, GetParam()});
    const std::optional<Ending> end = session.ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1) << end->err;
    // Where standard error is open, the message is there as always.
    EXPECT_EQ(end->err, GetParam() == 2 ? "" : "Failed to read vshader42.glsl\n");
}

const char* const StreamNames[] = {"Input", "Output", "Error"};

INSTANTIATE_TEST_SUITE_P(Viewer, ClosedStream, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(StreamNames[info.param]);
                         });

// A context older than OpenGL 2.0 lacks the shader entry points: the viewer
// says so on one line and ends with status 1 instead of crashing.
TEST(ViewerContext, MissingEntryPointsEndWithAMessage) {
    if (!viewerBackend().environment())
        GTEST_SKIP() << viewerBackend().name() << " cannot choose the OpenGL version";
    ViewerSession session(ViewerStart{"", {"MESA_GL_VERSION_OVERRIDE=1.5"}});
    const std::optional<Ending> end = session.ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1) << end->err;
    EXPECT_EQ(end->err.rfind("OpenGL 2.0 entry points are missing (OpenGL version: 1.5", 0), 0u)
        << end->err;
    EXPECT_EQ(end->err.find('\n'), end->err.size() - 1) << end->err;
}

}  // namespace
