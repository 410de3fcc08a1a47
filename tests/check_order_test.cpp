#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "in_order.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A case that passes, or fails with `detail`, after `takes`.
std::function<Outcome()> outcome(const std::string& name, bool passed, const std::string& detail,
                                 std::chrono::milliseconds takes = 0ms) {
    return [=] {
        std::this_thread::sleep_for(takes);
        Outcome o;
        o.name = name;
        o.passed = passed;
        o.detail = detail;
        return o;
    };
}

std::vector<Outcome> run(const std::vector<std::function<Outcome()>>& cases, std::size_t first,
                         Clock::time_point deadline) {
    std::vector<Outcome> reported;
    runInOrder(cases, first, deadline, "the time was up",
               [&](Outcome o) { reported.push_back(std::move(o)); });
    return reported;
}

// The cases come back in their own order whichever ran first or ended
// first, each once.
TEST(CasesInOrder, AreReportedInTheirOwnOrder) {
    const std::vector<std::function<Outcome()>> cases = {
        outcome("a", true, "", 60ms), outcome("b", false, "wrong"), outcome("c", true, "", 30ms),
        outcome("d", true, "seen")};
    const std::vector<Outcome> reported = run(cases, 2, Clock::now() + 1h);
    ASSERT_EQ(reported.size(), 4u);
    const char* names[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(reported[i].name, names[i]);
    EXPECT_EQ(reported[1].detail, "wrong");
    EXPECT_EQ(reported[3].detail, "seen");
}

// A failure found once the check's time was up may be the cut wait's alone:
// it says so first. Passes, cases not run at all, and failures in time are
// left as they are.
TEST(CasesInOrder, AFailureOnceTheTimeWasUpSaysItWasCutShort) {
    const std::vector<std::function<Outcome()>> late = {
        outcome("failed", false, "still running after 0 s"),
        outcome("passed", true, "not typed here: \"x\""),
        outcome("not run", false, "not run: the time was up")};
    const std::vector<Outcome> reported = run(late, 0, Clock::now() - 1s);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_FALSE(reported[0].passed);
    EXPECT_EQ(reported[0].detail, "cut short, the time was up: still running after 0 s");
    EXPECT_TRUE(reported[1].passed);
    EXPECT_EQ(reported[1].detail, "not typed here: \"x\"");
    EXPECT_EQ(reported[2].detail, "not run: the time was up");

    const std::vector<Outcome> inTime =
        run({outcome("failed", false, "still running after 10 s")}, 0, Clock::now() + 1h);
    ASSERT_EQ(inTime.size(), 1u);
    EXPECT_EQ(inTime[0].detail, "still running after 10 s");
}

// Each case's frames are held as the report's PNG files once it has
// ended, each decoding to the frame it was; a frame it did not have stays
// missing.
TEST(CasesInOrder, HoldTheirFramesAsPngFiles) {
    Image seen(7, 3, Rgb{10, 200, 30});
    seen.pixels[4] = Rgb{255, 0, 128};
    const Image expected(7, 3, Rgb{1, 2, 3});
    const std::vector<Outcome> reported = run({[&] {
                                                  Outcome o;
                                                  o.name = "framed";
                                                  o.seen = seen;
                                                  o.expected = expected;
                                                  return o;
                                              }},
                                              0, Clock::now() + 1h);
    ASSERT_EQ(reported.size(), 1u);
    const Outcome& o = reported[0];
    EXPECT_TRUE(o.seen.empty() && o.expected.empty() && o.diff.empty());
    EXPECT_EQ(decodePng(o.seenPng), seen);
    EXPECT_EQ(decodePng(o.expectedPng), expected);
    EXPECT_TRUE(o.diffPng.empty());
}

}  // namespace

namespace {

// The pool runs each job once, on as many threads as it is given at most,
// taking them in order; with no jobs, or more threads than jobs, too.
TEST(Pool, RunsEachJobOnceOnAsManyThreadsAtMost) {
    struct Case {
        std::size_t count;
        unsigned workers;
    };
    for (const Case c : {Case{0, 3}, Case{1, 1}, Case{2, 5}, Case{40, 4}}) {
        std::vector<int> runs(c.count, 0);
        std::vector<std::size_t> started;
        unsigned atOnce = 0, most = 0;
        std::mutex lock;
        runPool(c.count, c.workers, [&](std::size_t i) {
            {
                std::lock_guard<std::mutex> hold(lock);
                most = std::max(most, ++atOnce);
                ++runs[i];
                started.push_back(i);
            }
            std::this_thread::sleep_for(1ms);
            std::lock_guard<std::mutex> hold(lock);
            --atOnce;
        });
        EXPECT_EQ(runs, std::vector<int>(c.count, 1)) << c.count;
        EXPECT_LE(most, c.workers) << c.count;
        // Taken in order: whichever thread took it, job i started no
        // later than i jobs after the first.
        for (std::size_t k = 0; k < started.size(); ++k)
            EXPECT_LE(started[k], k + c.workers) << c.count;
    }
}

}  // namespace
