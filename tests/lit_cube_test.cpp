// The lit-cube example driven as a user drives it: paused, stepped to known
// angles, resized, resumed and ended, every still frame held against an
// independent ray-cast picture. Runs against every build that has a backend.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "files.h"
#include "lit_cube_reference.h"
#include "session.h"

namespace {

std::string repeat(char c, int n) { return std::string(std::size_t(n), c); }

// The angle after one key while paused, as the program turns.
double afterKey(double angle, char key) {
    switch (key) {
        case 's': return std::fmod(angle + 15, 360);
        case 'S': return std::fmod(angle + 345, 360);
        case '0': return 0;
        default: return angle;
    }
}

// Every face is shaded by its normal in eye coordinates alone, so the
// picture repeats every quarter turn: at 90 degrees the cube looks as at 0.
bool samePicture(double a, double b) { return std::fmod(std::fabs(a - b), 90) == 0; }

// How long a still frame must stay: a dozen of the turn's steps, while a
// cube still turning passes each angle in one.
const std::chrono::milliseconds Hold(250);

class LitCubeTest : public ::testing::Test {
protected:
    LitCubeTest() : session(viewerBackend(LitCube), ViewerStart{}) {}

    Image picture(double angle) { return renderLitCube(angle, session.width(), session.height()); }

    // Waits until the window shows the cube turned by `angle`, and then
    // that it stays so, as it must while paused.
    ::testing::AssertionResult showsAngle(double angle, const std::string& label) {
        const Image expected = picture(angle);
        ::testing::AssertionResult shown = session.showsPicture(expected, label);
        if (!shown) return shown;
        return session.keepsShowing(expected, Hold, label + " held");
    }

    // Pauses the turning cube and turns it back to angle 0. The cube passes
    // the 0 picture every quarter turn, so only a frame that stays tells
    // that both keys were handled.
    void pauseAndZero(const std::string& label) {
        session.send(" 0");
        ASSERT_TRUE(session.settlesOn(picture(0), Hold, label));
        stepped = 0;
    }

    // Opens the window, waits until the cube is seen to turn, then pauses
    // it at angle 0.
    void pauseAtZero() {
        ASSERT_TRUE(session.openWindow());
        ASSERT_TRUE(session.changes("turning at start-up"));
        pauseAndZero("paused at 0");
    }

    // Types the keys one at a time while paused, each once the frame shows
    // what the one before did: a frame that the keys sent so far would
    // leave as it is (six steps make a quarter turn) tells nothing, and
    // one shown on the way (the second of "sssS") is not yet the last.
    ::testing::AssertionResult step(const std::string& keys, const std::string& label) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const double next = afterKey(stepped, keys[i]);
            session.send(std::string(1, keys[i]));
            if (::testing::Test::HasFatalFailure())
                return ::testing::AssertionFailure() << label << ": a key was not sent";
            if (!samePicture(next, stepped)) {
                ::testing::AssertionResult shown =
                    session.showsPicture(picture(next), label + " key " + std::to_string(i + 1));
                if (!shown) return shown;
            }
            stepped = next;
        }
        return ::testing::AssertionSuccess();
    }

    ViewerSession session;
    double stepped = 0;  // where the keys sent so far have turned the paused cube
};

struct AngleCase {
    const char* name;
    std::string keys;  // after space and 0
    double angle;      // degrees
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.name; }

class LitCubeAngles : public LitCubeTest, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(LitCubeAngles, StepsWhilePausedReachTheAngle) {
    const AngleCase& c = GetParam();
    pauseAtZero();
    ASSERT_TRUE(step(c.keys, c.name));
    EXPECT_EQ(stepped, c.angle);
    EXPECT_TRUE(showsAngle(c.angle, c.name));
}

INSTANTIATE_TEST_SUITE_P(
    LitCube, LitCubeAngles,
    ::testing::Values(AngleCase{"OneStep", "s", 15}, AngleCase{"ThreeSteps", "sss", 45},
                      // A quarter turn brings the right face to the front, lit as
                      // the front face was: each step shows on the way.
                      AngleCase{"QuarterTurn", repeat('s', 6), 90},
                      AngleCase{"OnAndBack", "sssS", 30},
                      // Back past 0 comes round to 330, not to -30's own picture.
                      AngleCase{"BackPastZero", "SS", 330},
                      AngleCase{"WholeTurnIsTheStart", repeat('s', 24), 0},
                      // 0 turns back from anywhere.
                      AngleCase{"ZeroAfterSteps", "sssss0s", 15}),
    [](const ::testing::TestParamInfo<AngleCase>& info) { return std::string(info.param.name); });

// Space resumes the turn from where it stopped, and stops it again.
TEST_F(LitCubeTest, ResumesAndPausesAgain) {
    pauseAtZero();
    ASSERT_TRUE(step("sss", "paused at 45"));
    ASSERT_TRUE(showsAngle(45, "paused at 45"));
    session.send(" ");
    ASSERT_TRUE(session.changes("turning again"));
    pauseAndZero("paused again");
    ASSERT_TRUE(step("s", "paused again"));
    EXPECT_TRUE(showsAngle(15, "paused again"));
}

TEST_F(LitCubeTest, ResizeKeepsTheProjectionInStep) {
    pauseAtZero();
    ASSERT_TRUE(step("ss", "before"));
    ASSERT_TRUE(showsAngle(30, "before"));
    ASSERT_TRUE(session.resize(640, 400));
    EXPECT_TRUE(showsAngle(30, "wide"));
    ASSERT_TRUE(session.resize(300, 500));
    EXPECT_TRUE(showsAngle(30, "tall"));
}

class LitCubeQuits : public LitCubeTest, public ::testing::WithParamInterface<char> {};

TEST_P(LitCubeQuits, WithStatusZeroTurningOrPaused) {
    ASSERT_TRUE(session.openWindow());
    ASSERT_TRUE(session.changes("turning at start-up"));
    session.send(std::string(1, GetParam()));
    EXPECT_TRUE(session.endsCleanly());
}

INSTANTIATE_TEST_SUITE_P(LitCube, LitCubeQuits, ::testing::ValuesIn(quitKeys()),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return keyName(info.param);
                         });

TEST_F(LitCubeTest, QuitsWhilePaused) {
    pauseAtZero();
    session.send("q");
    EXPECT_TRUE(session.endsCleanly());
}

// It reads its own two shader files: without the fragment shader it names
// that file and ends with status 1.
TEST(LitCubeShaders, MissingFileEndsWithAMessage) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(
        writeFile(dir / "lit-cube-vertex.glsl", shippedShader("lit-cube-vertex.glsl", LitCube)));
    ViewerSession session(viewerBackend(LitCube), ViewerStart{dir.path(), {}});
    const std::optional<Ending> end = session.ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1);
    EXPECT_EQ(end->err, "Failed to read lit-cube-fragment.glsl\n");
}

// With standard error closed the same failure must still end, with status 1.
TEST(LitCubeShaders, MissingFileWithStandardErrorClosedEndsWithStatusOne) {
    if (!viewerBackend(LitCube).closesStreams())
        GTEST_SKIP() << viewerBackend(LitCube).name()
                     << " cannot close the program's standard streams";
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ViewerSession session(viewerBackend(LitCube), ViewerStart{dir.path(), {}, 2});
    const std::optional<Ending> end = session.ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1);
}

}  // namespace
