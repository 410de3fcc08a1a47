// What every case of the checker's says of a program: its PASS or FAIL
// line, how it ended, what it wrote, and its run's end.
#ifndef ZENTIL_TOOLS_CHECK_CASES_H
#define ZENTIL_TOOLS_CHECK_CASES_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "in_order.h"
#include "program.h"
#include "viewer_cases.h"

// PASS <case> or FAIL <case>: <detail>, on the standard output at once.
void printOutcome(const Outcome& o);
// What is wrong with how a program ended after a quit key: not within
// `waited`, or with another status than `expected`; empty if nothing.
std::string quitProblem(const std::optional<int>& status, int expected,
                        std::chrono::milliseconds waited, const std::string& err);
// The same for a program given broken shader files, which must also write
// the first line of `c`'s message as a whole line of `err` (none asked for
// when `c` has none), with a log after it if `c` says so. `whose` follows
// what was expected in the detail (" (the reference program's)").
std::string messageProblem(const std::optional<int>& status, int expected,
                           std::chrono::milliseconds waited, const std::string& err,
                           const ShaderCase& c, const std::string& whose);
// What a program wrote, for a detail: its first line, quoted.
std::string said(const std::string& err);
// How a program that has ended ended, for a detail after "the program
// ended": " with status 137, stopped at its limit of 1 GiB of memory".
std::string endedHow(ViewerDriver& d);

// The end of a run started for a check that ends at `deadline`: a moment
// later, so that the waits the deadline cuts short say what they saw first.
std::chrono::steady_clock::time_point runEnd(std::chrono::steady_clock::time_point deadline);
// A case that failed in a run the harness lost hold of (the program closed
// its connection to the X server, or held the server) fails for that: what
// it saw after is no answer of the program's. Returns `o`.
Outcome blameLoss(Outcome o, const CheckedRun& run);

#endif
