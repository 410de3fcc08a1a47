// The checker's one runner: an exercise's cases, each run in the learner's
// program and held to an oracle (oracle.h): the colour cube's CPU
// reference, or the teacher's own program, whose every case is run first
// with the same keys, in the same sandbox and on the same kind of display,
// each of the learner's frames held to the reference's frame of the same
// step, and each failure case to the reference's status and message.
#ifndef ZENTIL_TOOLS_CHECK_AGAINST_H
#define ZENTIL_TOOLS_CHECK_AGAINST_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cases.h"
#include "exercise.h"
#include "options.h"
#include "oracle.h"
#include "program.h"

// The teacher's program as an oracle: what it gives each case is kept, for
// a second run of the same exercise.
std::unique_ptr<Oracle> programOracle(const Exercise& exercise, const CheckedProgram& reference);

// Prints PASS or FAIL for each case in order (unless not `print`), and gives
// their outcomes; false, with why in `why`, if the learner's program could
// not be started or showed no window, or the oracle could not give a frame
// or a failure's message (nothing can then be judged).
bool runExercise(const Exercise& exercise, const CheckedProgram& learner, Oracle& oracle,
                 std::vector<Outcome>& outcomes, std::string& why, bool print = true);

// The teacher's file held to the teacher's program, before any learner's
// case runs: the shader files it names beside the program (`beside`: the
// program has a folder, as a page has not), and every case passed by the
// program held to itself through `oracle` (programOracle's, which keeps its
// frames for the learner's run). Empty if so, else "LINE: why" of the first
// slip (no "LINE: " where the file has no line for it).
std::string failsItself(const Exercise& exercise, const CheckedProgram& reference, Oracle& oracle,
                        bool beside);

// The exercise of --exercise FILE, read before anything runs; nothing if no
// file is given, or, with `wrong` set after saying why on standard error,
// if it cannot be read, has a wrong line, or is not the colour cube's own
// cases without --against.
std::optional<Exercise> readExercise(const CheckOptions& options, bool& wrong);
// The program at `path` as a check runs it: the window and shader files of
// the exercise (if any), within its limits and the options'.
std::unique_ptr<CheckedProgram> checkedProgram(const std::string& path, const CheckOptions& options,
                                               const Exercise* exercise, std::string& error);
// failsItself for --against, saying "check: FILE:LINE: why" on standard
// error where the teacher slipped; true if the reference passes.
bool passesItself(const CheckOptions& options, const Exercise& exercise,
                  const CheckedProgram& reference, Oracle& oracle);

#endif
