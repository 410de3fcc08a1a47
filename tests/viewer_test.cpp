// The real colorcube binary on a private virtual display: key events sent to
// its window and its pixels compared with an independent reference picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cube_reference.h"
#include "viewer_session.h"

namespace {

std::string repeat(char c, int n) { return std::string(std::size_t(n), c); }

struct KeyCase {
    const char* name;
    int width, height;  // the window is resized to this after the first frame
    // Each string is sent at once; the frame must then show the view that
    // the keys so far produce. A later step that changes the picture also
    // proves that the earlier keys were handled.
    std::vector<std::string> steps;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeySequences : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequences, FramesMatchTheReference) {
    const KeyCase& c = GetParam();
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    ViewState state;
    ASSERT_TRUE(session.showsView(state, "start-up"));
    if (c.width != 512 || c.height != 512) {
        ASSERT_TRUE(session.resize(c.width, c.height));
        ASSERT_TRUE(session.showsView(state, "resized"));
    }
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        session.press(state, c.steps[i]);
        ASSERT_TRUE(session.showsView(state, "step " + std::to_string(i + 1)));
    }
    EXPECT_TRUE(session.process().running()) << session.process().stderrText();
}

const std::string orbit18 = repeat('o', 18);

INSTANTIATE_TEST_SUITE_P(
    Viewer, KeySequences,
    ::testing::Values(
        // No background shows; the front face lies on the near plane.
        KeyCase{"StartUp", 512, 512, {}},
        // Radius 2 shows the cube whole, radius 4 puts it beyond zFar.
        KeyCase{"FartherThenBeyondTheFarPlane", 512, 512, {"r", "r", "R"}},
        KeyCase{"CloserPutsTheEyeOnTheFrontFace", 512, 512, {"R"}},
        // Z brings the front face inside the range, z clips it away.
        KeyCase{"ClipRangeDown", 512, 512, {"Z", "Z"}},
        KeyCase{"ClipRangeUpShowsTheInside", 512, 512, {"z", "Z"}},
        KeyCase{"OrbitTheta", 512, 512, {"o", "ooo", repeat('O', 7)}},
        KeyCase{"OrbitPhi", 512, 512, {"ooo", "pp", "PPPPP", "ooooooo"}},
        KeyCase{"PhiChangesNothingAtThetaZero", 512, 512, {"p", "P", "ppp", "o"}},
        KeyCase{"KeysWithoutACommand", 512, 512, {"x\x01\x1a{~A1", "o"}},
        // Nearly along the up direction: the picture turns over between the
        // 17th and the 19th press of p.
        KeyCase{"TurnsOverNearTheUpDirection", 512, 512, {orbit18, repeat('p', 17), "pp"}},
        KeyCase{"WideWindow", 1024, 512, {"", "oopr", "zz"}},
        KeyCase{"TallWindow", 300, 600, {"ooo"}},
        // At the 75th R the squared radius underflows: no view, only the
        // background, until space restores the camera.
        KeyCase{"ZoomInUntilTheViewBreaks", 512, 512, {repeat('R', 74), "R", "RRRRR", " "}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(Viewer, SpaceRestoresTheStartUpFrameExactly) {
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    ViewState state;
    ASSERT_TRUE(session.showsView(state, "start-up"));
    const Image first = session.grab();

    session.press(state, "oopPzRZz");
    ASSERT_TRUE(session.showsView(state, "moved"));
    ASSERT_FALSE(session.grab() == first);

    session.send(" ");
    EXPECT_TRUE(session.showsExactly(first, "after space"));
}

TEST(Viewer, ResizeKeepsTheViewportAndAspectInStep) {
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    ViewState state;
    ASSERT_TRUE(session.showsView(state, "512x512"));
    ASSERT_TRUE(session.resize(1024, 512));
    ASSERT_TRUE(session.showsView(state, "1024x512"));
    ASSERT_TRUE(session.resize(512, 512));
    EXPECT_TRUE(session.showsView(state, "512x512 again"));
}

// Every key but the quit keys asks for a new frame, even one that changes
// nothing: paint over the window, send the key, and the picture comes back.
TEST(Viewer, EveryOtherKeyRedraws) {
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    ViewState state;
    ASSERT_TRUE(session.showsView(state, "start-up"));
    const Image first = session.grab();
    for (char k : std::string("x\x01{~1p ")) {
        const std::string label = "after key " + std::to_string(int(static_cast<unsigned char>(k)));
        session.paint(Rgb{0, 0, 0});
        ASSERT_FALSE(session.grab() == first);
        session.send(std::string(1, k));
        ASSERT_TRUE(session.showsExactly(first, label));
    }
}

// A context older than OpenGL 2.0 lacks the shader entry points: the viewer
// says so on one line and ends with status 1 instead of crashing.
TEST(Viewer, MissingEntryPointsEndWithAMessage) {
    ViewerSession session(COLORCUBE_DIR, {"MESA_GL_VERSION_OVERRIDE=1.5"});
    ASSERT_TRUE(session.ready());
    int code = -1;
    ASSERT_TRUE(session.process().waitExit(Patience, &code));
    const std::string err = session.process().stderrText();
    EXPECT_EQ(code, 1) << err;
    EXPECT_EQ(err.rfind("OpenGL 2.0 entry points are missing (OpenGL version: 1.5", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// Without an X server to talk to, the windowing library says so and the
// viewer ends with status 1.
TEST(Viewer, NoDisplayEndsWithAMessage) {
    ViewerProcess viewer({COLORCUBE_PATH}, ":4095", COLORCUBE_DIR);
    ASSERT_TRUE(viewer.started());
    int code = -1;
    ASSERT_TRUE(viewer.waitExit(Patience, &code));
    const std::string err = viewer.stderrText();
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("failed to open display ':4095'"), std::string::npos) << err;
}

class QuitKeys : public ::testing::TestWithParam<char> {};

TEST_P(QuitKeys, EndTheViewerWithStatusZero) {
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    ASSERT_TRUE(session.showsView(ViewState(), "start-up"));
    session.send(std::string(1, GetParam()));
    int code = -1;
    ASSERT_TRUE(session.process().waitExit(Patience, &code)) << "still running after the quit key";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(session.process().stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(Viewer, QuitKeys, ::testing::Values('\x1b', 'q', 'Q'),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return info.param == 27 ? std::string("Esc")
                                                     : std::string(1, info.param);
                         });

}  // namespace
