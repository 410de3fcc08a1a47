// check: holds a program that claims to be the viewer to the viewer's own
// end-to-end cases, each frame against the independent CPU reference.
//
//   check [--report DIR] [--wine-prefix DIR] PROGRAM
//
// PROGRAM is a Linux executable or a Windows .exe (run under wine, with a
// copy of the prepared prefix DIR), started from its own folder with its
// shaders beside it, or the http:// URL of a page built on the project's page
// machinery. Prints PASS <case> or FAIL <case>: <what was seen instead>, one
// line each, then "N passed, M failed". Exit status 0 when every case
// passes, 1 when any fails, 2 when the program could not be started or
// showed no window. With --report, DIR gets index.html: each case's expected
// frame, the frame seen and their difference, readable offline.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "program.h"
#include "report.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: check [--report DIR] [--wine-prefix DIR] PROGRAM\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string reportDir, winePrefix, program;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--report" || arg == "--wine-prefix") && i + 1 < argc) {
            (arg == "--report" ? reportDir : winePrefix) = argv[++i];
        } else if (arg.rfind('-', 0) == 0 || !program.empty()) {
            return usage();
        } else {
            program = arg;
        }
    }
    if (program.empty()) return usage();

    std::string error;
    const std::unique_ptr<CheckedProgram> checked =
        CheckedProgram::make(program, winePrefix, error);
    if (!checked) {
        std::fprintf(stderr, "check: %s\n", error.c_str());
        return 2;
    }
    std::vector<Outcome> outcomes;
    if (!runCases(*checked, outcomes, error)) {
        std::fprintf(stderr, "check: %s: %s\n", program.c_str(), error.c_str());
        return 2;
    }

    int passed = 0, failed = 0;
    for (const Outcome& o : outcomes) (o.passed ? passed : failed)++;
    std::printf("%d passed, %d failed\n", passed, failed);
    if (!reportDir.empty()) {
        if (writeReport(reportDir, program, outcomes, passed, failed))
            std::fprintf(stderr, "check: report in %s/index.html\n", reportDir.c_str());
        else
            std::fprintf(stderr, "check: the report could not be written to %s\n",
                         reportDir.c_str());
    }
    return failed == 0 ? 0 : 1;
}
