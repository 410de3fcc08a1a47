// The checker's report: a page readable offline with each case's expected
// frame, the frame seen and their difference.
#ifndef ZENTIL_TOOLS_CHECK_REPORT_H
#define ZENTIL_TOOLS_CHECK_REPORT_H

#include <string>
#include <vector>

#include "cases.h"

// DIR/index.html with the summary on top, then each case: its line, and its
// expected frame, the frame seen and their difference side by side, as PNG
// files beside the page. False if any file could not be written.
bool writeReport(const std::string& dir, const std::string& program,
                 const std::vector<Outcome>& outcomes, int passed, int failed);

#endif
