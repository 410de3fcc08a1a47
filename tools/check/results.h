// What one program's check came to, in the files that are read after it: the
// JSON a course site's autograder reads (Gradescope's results.json), and the
// summary beside the report from which a class's grades.csv is made.
#ifndef ZENTIL_TOOLS_CHECK_RESULTS_H
#define ZENTIL_TOOLS_CHECK_RESULTS_H

#include <optional>
#include <string>
#include <vector>

#include "cases.h"

// The check's exit status, which is also the learner's status in a class.
enum CheckStatus { AllPassed = 0, SomeFailed = 1, NotChecked = 2, NotBuilt = 3 };

struct Verdict {
    int status = NotChecked;
    std::vector<Outcome> outcomes;  // the cases, where they ran
    std::string reason;             // for NotChecked and NotBuilt: why
    std::string log;                // for NotBuilt: the build's output
    // What of the learner's files the checker left out, a line each.
    std::vector<std::string> notes;
};

// FILE in the autograder's shape: a point for each case passed, out of one
// for each case, the case's detail as its output, and the total; where no
// case ran, one entry of no points that says why. The notes start the
// top-level output.
bool writeResultsJson(const std::string& file, const Verdict& verdict);

// DIR/summary.json: the status, the cases passed and failed, the first
// failure (where no case ran: why).
bool writeSummary(const std::string& dir, const Verdict& verdict);

// DIR/index.html for a program that could not be checked: why, the notes,
// and the build's output.
bool writeUncheckedReport(const std::string& dir, const std::string& program,
                          const Verdict& verdict);

struct Summary {
    int status = NotChecked;
    int passed = 0, failed = 0;
    std::string firstFailure;
};

// DIR/summary.json as written above; nothing if there is none.
std::optional<Summary> readSummary(const std::string& dir);

#endif
