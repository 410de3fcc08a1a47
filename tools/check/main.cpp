// check: holds a program that claims to be the viewer to the viewer's own
// end-to-end cases, each frame against the independent CPU reference.
//
//   check [--report DIR] [--no-sandbox] [--floor] [--wine-prefix DIR] PROGRAM
//
// PROGRAM is a Linux executable or a Windows .exe (run under wine, with a
// copy of the prepared prefix DIR), started from its own folder with its
// shaders beside it, each run in a bubblewrap sandbox (unless --no-sandbox),
// or the http:// URL of a page built on the project's page machinery.
// Prints PASS <case> or FAIL <case>: <what was seen instead>, one line each,
// then "N passed, M failed". Exit status 0 when every case passes, 1 when
// any fails, 2 when the program could not be started, showed no window, or
// could not be sandboxed, or the report cannot be written. With --report,
// DIR gets index.html: each case's expected frame, the frame seen and their
// difference, readable offline. --floor runs the same cases taking each
// frame as soon as it is drawn, for scripts/bench check.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "program.h"
#include "report.h"
#include "stopping.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: check [--report DIR] [--no-sandbox] [--floor] [--wine-prefix DIR] "
                 "PROGRAM\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C ends the X server, the program, wine or the browser, and
    // removes the temporary folders, as the end of a check does.
    endEverythingOnStopSignals();
    std::string reportDir, winePrefix, program;
    bool sandboxed = true, floor = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-sandbox") {
            sandboxed = false;
        } else if (arg == "--floor") {
            floor = true;
        } else if ((arg == "--report" || arg == "--wine-prefix") && i + 1 < argc) {
            (arg == "--report" ? reportDir : winePrefix) = argv[++i];
        } else if (arg.rfind('-', 0) == 0 || !program.empty()) {
            return usage();
        } else {
            program = arg;
        }
    }
    if (program.empty()) return usage();

    std::string error;
    if (!reportDir.empty()) {
        const std::string why = prepareReport(reportDir);
        if (!why.empty()) {
            std::fprintf(stderr, "check: no report can be written to %s: %s\n", reportDir.c_str(),
                         why.c_str());
            return 2;
        }
    }
    const std::unique_ptr<CheckedProgram> checked =
        CheckedProgram::make(program, winePrefix, sandboxed, error);
    if (!checked) {
        std::fprintf(stderr, "check: %s\n", error.c_str());
        return 2;
    }
    std::vector<Outcome> outcomes;
    if (!runCases(*checked, floor, outcomes, error)) {
        std::fprintf(stderr, "check: %s: %s\n", program.c_str(), error.c_str());
        return 2;
    }

    int passed = 0, failed = 0;
    for (const Outcome& o : outcomes) (o.passed ? passed : failed)++;
    std::printf("%d passed, %d failed\n", passed, failed);
    if (!reportDir.empty()) {
        if (writeReport(reportDir, program, outcomes, passed, failed)) {
            std::fprintf(stderr, "check: report in %s/index.html\n", reportDir.c_str());
        } else {
            std::fprintf(stderr, "check: the report could not be written to %s\n",
                         reportDir.c_str());
            return 2;
        }
    }
    return failed == 0 ? 0 : 1;
}
