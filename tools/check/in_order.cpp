/*
 * Workers take case numbers from a shared counter and leave each outcome in the slot of its case;
 * whichever worker fills the next slot due also reports the finished ones behind it. Frames are
 * encoded before the lock is taken, so only storing and reporting wait on one another.
 */
#include "in_order.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using Clock = std::chrono::steady_clock;

void runPool(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job) {
    std::size_t next = 0;
    std::mutex lock;
    auto work = [&] {
        for (;;) {
            std::size_t i;
            {
                // Held only while a number is taken, so the jobs themselves overlap.
                std::lock_guard<std::mutex> hold(lock);
                if (next == count) return;
                i = next++;
            }
            job(i);
        }
    };
    std::vector<std::thread> threads;
    // Counts from 1 because the caller is a worker too.
    for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
}

void packFrames(Outcome& o) {
    for (auto [image, png] : {std::pair{&o.expected, &o.expectedPng},
                              std::pair{&o.seen, &o.seenPng}, std::pair{&o.diff, &o.diffPng}}) {
        if (!image->empty()) *png = encodePng(*image);
        *image = Image();
    }
}

void runInOrder(const std::vector<std::function<Outcome()>>& cases, std::size_t first,
                Clock::time_point deadline, const std::string& timeUp,
                const std::function<void(Outcome)>& report) {
    // Must be a valid index: with 2 of four cases the order is 2, 0, 1, 3.
    std::vector<std::size_t> order = {first};
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (i != first) order.push_back(i);
    std::vector<std::optional<Outcome>> done(cases.size());
    std::size_t printed = 0;
    std::mutex lock;
    // Each run waits on its program most of the time: a few at once, with
    // cores to spare for the program and its X server.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // 2 cores give 2 workers, 6 give 3, 16 give 4.
    runPool(order.size(), std::clamp(cores / 2, 2u, 4u), [&](std::size_t k) {
        const std::size_t i = order[k];
        Outcome o = cases[i]();
        if (!o.passed && Clock::now() >= deadline && o.detail.rfind("not run: ", 0) != 0)
            o.detail = "cut short, " + timeUp + ": " + o.detail;
        packFrames(o);
        std::lock_guard<std::mutex> hold(lock);
        // If case 2 ends first it waits here; once 0 is reported, the worker ending 1 reports 1,
        // then 2. The lock keeps calls to report from overlapping.
        done[i] = std::move(o);
        while (printed < done.size() && done[printed]) report(std::move(*done[printed++]));
    });
}
