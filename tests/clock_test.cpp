// The checker's clock (harness/clock) on a real GLUT program
// (fixtures/clock-timers): its timers fire in the order of their moments,
// one armed by another within the same advance too, the idle callback after
// them, and GLUT's elapsed time is the clock's, all read off the pixels it
// draws; natively and in the checker's sandbox.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "native_backend.h"
#include "sandbox_skip.h"

namespace {

using std::chrono::milliseconds;

// What the fixture shows, as its header says: a stripe per timer fired, in
// order, above the colour (elapsed ms, ms at the last idle call, idle
// calls), each modulo 256.
struct Shown {
    std::string fired;
    int elapsed, idleAt, idleCalls;
};

Image expected(const Shown& s) {
    const int stripes = 8, width = 20, height = 40;
    Image out(stripes * width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stripes * width; ++x) {
            Rgb& p = out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)];
            if (y >= height / 2) {
                p = {std::uint8_t(s.elapsed % 256), std::uint8_t(s.idleAt % 256),
                     std::uint8_t(s.idleCalls % 256)};
                continue;
            }
            const std::size_t i = std::size_t(x / width);
            const char c = i < s.fired.size() ? s.fired[i] : ' ';
            const std::uint8_t on = 255;
            p = {c == 'A' || c == 'D' ? on : std::uint8_t(0),
                 c == 'B' || c == 'D' ? on : std::uint8_t(0),
                 c == 'C' || c == 'D' ? on : std::uint8_t(0)};
        }
    return out;
}

// The first pixel that differs, for a failure's message.
std::string difference(const Image& seen, const Image& wanted) {
    if (seen.width != wanted.width || seen.height != wanted.height)
        return "a frame of " + std::to_string(seen.width) + "x" + std::to_string(seen.height);
    for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x)
            if (seen.at(x, y) != wanted.at(x, y))
                return "at (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                       std::to_string(seen.at(x, y).r) + "," + std::to_string(seen.at(x, y).g) +
                       "," + std::to_string(seen.at(x, y).b) + " instead of " +
                       std::to_string(wanted.at(x, y).r) + "," + std::to_string(wanted.at(x, y).g) +
                       "," + std::to_string(wanted.at(x, y).b);
    return "";
}

StartedViewer startOnClock(const std::string& path, const std::string& title,
                           std::vector<std::string> arguments, bool sandboxed) {
    NativeProgram program{path, path.substr(0, path.find_last_of('/')), title,
                          std::move(arguments)};
    if (sandboxed) program.sandbox.emplace();
    ViewerStart how;
    how.clock = true;
    return NativeBackend(program).start(how);
}

TEST(Clock, TimersFireInOrderAndTheTimeIsTheClocks) {
    for (const bool sandboxed : {false, true}) {
        SCOPED_TRACE(sandboxed ? "in the sandbox" : "natively");
        if (sandboxed && !sandboxSkip().empty()) continue;
        StartedViewer started = startOnClock(CLOCK_TIMERS_PATH, "Clock Timers", {}, sandboxed);
        ASSERT_TRUE(started) << started.error;
        ViewerDriver& d = *started.driver;
        ASSERT_TRUE(d.openWindow(0, 0, Patience)) << d.error();
        ProgramClock* clock = d.programClock();
        ASSERT_NE(clock, nullptr);
        // Each step, then what it shows: at 0 nothing has fired, nor has
        // the idle callback been called, whatever real time has passed.
        const struct {
            long advance;  // 0: a sync alone
            Shown shown;
        } steps[] = {
            {0, {"", 0, 0, 0}},
            {20, {"BCD", 20, 20, 1}},  // B and C at 10 in the order armed, D armed by B at 15
            {5, {"BCD", 25, 25, 2}},
            {5, {"BCDA", 30, 30, 3}},  // A exactly at its moment
            {300, {"BCDA", 330, 330, 4}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE("after advance " + std::to_string(step.advance));
            ASSERT_TRUE(step.advance ? clock->advance(milliseconds(step.advance)) : clock->sync())
                << d.error();
            const Image frame = d.grab();
            EXPECT_EQ(difference(frame, expected(step.shown)), "");
        }
    }
}

// A timer that arms itself for the same moment again and again would hold
// the program there for ever: the advance stops, saying so, and the
// program still answers.
TEST(Clock, ATimerThatNeverLetsTheTimeMoveIsStopped) {
    StartedViewer started = startOnClock(CLOCK_TIMERS_PATH, "Clock Timers", {}, false);
    ASSERT_TRUE(started) << started.error;
    ViewerDriver& d = *started.driver;
    ASSERT_TRUE(d.openWindow(0, 0, Patience)) << d.error();
    ASSERT_TRUE(d.sendKey('z') && d.programClock()->sync()) << d.error();
    EXPECT_FALSE(d.programClock()->advance(milliseconds(1)));
    EXPECT_NE(d.error().find("arming themselves again at once"), std::string::npos) << d.error();
    EXPECT_TRUE(d.programClock()->sync()) << d.error();
    EXPECT_TRUE(d.running());
}

// A program on no GLUT (plain Xlib) never reaches the clock: its first
// command says so rather than wait.
TEST(Clock, AProgramNotOnTheSystemsFreeglutIsNotOnTheClock) {
    StartedViewer started =
        startOnClock(KEY_WINDOW_PATH, "Key Window", {"64", "64", "Key Window"}, false);
    ASSERT_TRUE(started) << started.error;
    ViewerDriver& d = *started.driver;
    ASSERT_TRUE(d.openWindow(0, 0, Patience)) << d.error();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(d.programClock()->sync());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(d.error().find("not on the checker's clock"), std::string::npos) << d.error();
}

}  // namespace
