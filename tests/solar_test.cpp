// The solar system (examples/solar) on the checker's clock, on every build
// that has a backend with one: natively through the preloaded library, in a
// browser through the page's clock. After each step the planet and the moon
// are where whole ticks of 20 ms put them (1 and 6 degrees a tick, the
// program's header says), read off the frame at the centres worked out
// here, and the sky where they were before.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "session.h"

namespace {

inline constexpr Program Solar{"solar", "Solar System", "examples/solar"};
const int Size = 512;
const Rgb PlanetColour{51, 128, 255}, MoonColour{204, 204, 204}, Sky{0, 0, 26};

// Where a point of the scene (the window's shorter side from -1 to 1) shows,
// in pixels from the top left.
Rgb at(const Image& frame, double x, double y) {
    return frame.at(int((x + 1) / 2 * Size), int((1 - y) / 2 * Size));
}

struct Bodies {
    double planetX, planetY, moonX, moonY;
};

// After `ticks` ticks of turning.
Bodies after(int ticks) {
    const double toRadians = 3.14159265358979323846 / 180;
    const double planet = ticks * 1.0 * toRadians, moon = planet + ticks * 6.0 * toRadians;
    const double px = 0.6 * std::cos(planet), py = 0.6 * std::sin(planet);
    return {px, py, px + 0.2 * std::cos(moon), py + 0.2 * std::sin(moon)};
}

TEST(SolarSystem, MovesByTheClockAloneStopsAndIsPutBack) {
    const ViewerBackend& backend = viewerBackend(Solar);
    if (!backend.clocks()) GTEST_SKIP() << backend.name() << " puts no program on the clock";
    ViewerStart how;
    how.clock = true;
    ViewerSession session(backend, how);
    ASSERT_TRUE(session.openWindow(Size, Size));
    ProgramClock* clock = session.driver().programClock();
    ASSERT_NE(clock, nullptr);
    // Each step, and the ticks turned after it.
    const struct {
        long advance;  // 0: the keys, else the clock moved on so far
        const char* keys;
        int ticks;
    } steps[] = {
        {0, "", 0},      // at the start, whatever real time has passed
        {500, "", 25},   // 25 ticks
        {0, "a", 25},    // stopped...
        {1000, "", 25},  // ...it stays where it was
        {0, "a", 25},    // restarted
        {100, "", 30},   // 5 ticks more
        {0, "r", 0},     // put back
        {40, "", 2},
    };
    Bodies before = after(0);
    for (const auto& step : steps) {
        const std::string label = step.advance ? "advance " + std::to_string(step.advance)
                                               : "keys \"" + std::string(step.keys) + "\"";
        SCOPED_TRACE(label);
        if (step.advance) {
            ASSERT_TRUE(clock->advance(std::chrono::milliseconds(step.advance)))
                << session.driver().error();
        } else {
            session.send(step.keys);
            ASSERT_TRUE(clock->sync()) << session.driver().error();
        }
        const Image frame = session.grab();
        ASSERT_EQ(frame.width, Size);
        const Bodies now = after(step.ticks);
        EXPECT_TRUE(near(at(frame, now.planetX, now.planetY), PlanetColour, 2));
        EXPECT_TRUE(near(at(frame, now.moonX, now.moonY), MoonColour, 2));
        if (std::hypot(now.planetX - before.planetX, now.planetY - before.planetY) > 0.3) {
            EXPECT_TRUE(near(at(frame, before.planetX, before.planetY), Sky, 2));
        }
        before = now;
    }
}

}  // namespace
