// What a case of the checker found, and the cases run a few at once with
// their outcomes given in order; the checker's one pool of workers.
#ifndef ZENTIL_TOOLS_CHECK_IN_ORDER_H
#define ZENTIL_TOOLS_CHECK_IN_ORDER_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "image.h"

struct Outcome {
    std::string name;
    bool passed = true;
    std::string detail;
    // The last frame checked: the reference, the frame seen, their difference.
    Image expected, seen, diff;
    // The same as the report's PNG files, once the case has ended: what a
    // check holds of each case while the others run is then tens of
    // kilobytes, not megabytes.
    std::string expectedPng, seenPng, diffPng;
    std::string output;  // what the program wrote, for the report
};

// `o`'s frames encoded as PNG files, and the frames themselves dropped.
void packFrames(Outcome& o);

// job(0) to job(count - 1), each once, taken in that order by `workers`
// threads (the caller's among them) as each is free; returns when all ended.
void runPool(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job);

// The cases, a few at a time (the first started first: the longest, which
// would otherwise end the check alone), each in its own run of the
// program; their outcomes given to `report` in order, each as soon as it
// and those before it are done. A case that fails once `deadline` has
// passed had its waits cut short by it: its detail says so first, in
// `timeUp` ("the check's time was up"), rather than blame the program alone.
void runInOrder(const std::vector<std::function<Outcome()>>& cases, std::size_t first,
                std::chrono::steady_clock::time_point deadline, const std::string& timeUp,
                const std::function<void(Outcome)>& report);

#endif
