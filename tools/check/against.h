// An exercise checked against the teacher's own program: each case run in
// the reference program and then in the learner's, with the same keys, in
// the same sandbox and on the same kind of display; each of the learner's
// frames held to the reference's frame of the same step, and each failure
// case to the reference's status and message.
#ifndef ZENTIL_TOOLS_CHECK_AGAINST_H
#define ZENTIL_TOOLS_CHECK_AGAINST_H

#include <string>
#include <vector>

#include "cases.h"
#include "exercise.h"
#include "program.h"

// Prints PASS or FAIL for each case in order, and gives their outcomes;
// false, with why in `why`, if the learner's program could not be started
// or showed no window, or the reference program could not give a frame or
// a failure's message (nothing can then be judged).
bool runAgainst(const Exercise& exercise, const CheckedProgram& learner,
                const CheckedProgram& reference, std::vector<Outcome>& outcomes, std::string& why);

#endif
