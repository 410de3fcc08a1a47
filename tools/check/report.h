// The checker's report: a page readable offline with each case's expected
// frame, the frame seen and their difference.
#ifndef ZENTIL_TOOLS_CHECK_REPORT_H
#define ZENTIL_TOOLS_CHECK_REPORT_H

#include <string>
#include <vector>

#include "cases.h"

// The report's folder, ready before anything runs: made if need be, shown
// to be writable, and emptied of an earlier report's files (only those: it
// may be a folder that holds other things). Why not, if it cannot be.
std::string prepareReport(const std::string& dir);

// DIR/index.html with the summary on top, then each case: its line, and its
// expected frame, the frame seen and their difference side by side, as PNG
// files beside the page; under the summary, the `notes` (what of the
// learner's files was left out), a line each. False if any file could not
// be written.
bool writeReport(const std::string& dir, const std::string& program,
                 const std::vector<Outcome>& outcomes, int passed, int failed,
                 const std::vector<std::string>& notes = {});

#endif
