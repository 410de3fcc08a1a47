// check: holds a program that claims to be the viewer to the viewer's own
// end-to-end cases, each frame against the independent CPU reference.
//
//   check [--report DIR] [--results-json FILE] [--no-sandbox] [--floor]
//         [--wine-prefix DIR] [--package PREFIX] [--memory SIZE]
//         [--exercise FILE [--against REFERENCE]] PROGRAM|FOLDER
//   check --class DIR|ZIP --report OUT ...    a class: class.h
//
// PROGRAM is a Linux executable or a Windows .exe (run under wine, with a
// copy of the prepared prefix DIR), started from its own folder with its
// shaders beside it, each run in a bubblewrap sandbox (unless --no-sandbox),
// or the http:// URL of a page built on the project's page machinery.
// Prints PASS <case> or FAIL <case>: <what was seen instead>, one line each,
// then "N passed, M failed". Exit status 0 when every case passes, 1 when
// any fails, 2 when the program could not be started, showed no window, or
// could not be sandboxed, or the report cannot be written. --memory gives
// each run of the program that much memory (512M, 2G) instead of 1 GiB.
// With --report,
// DIR gets index.html: each case's expected frame, the frame seen and their
// difference, readable offline. --floor runs the same cases taking each
// frame as soon as it is drawn, for scripts/bench check.
//
// A FOLDER is a learner's submission (submission.h): its sources are built
// with the package installed in PREFIX, and the program they make is
// checked; status 3 if they do not build. --results-json writes the results
// as a course site's autograder reads them; the report's folder also gets
// the summary a class reads (results.h).
//
// --exercise FILE holds the program to the exercise that FILE describes
// (exercises/ holds the project's own); --against REFERENCE runs each of its
// cases in the teacher's own program first and holds the program's frames,
// statuses and messages to the reference's. Without --against the exercise
// must be the colour cube's own cases, which the CPU reference holds to.
// A wrong exercise file is refused with status 2, before anything runs; so
// is one that the reference does not pass held to itself, checked before
// any of the program's cases (unless --reference-checked: a class checks
// it once for all its learners).
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "against.h"
#include "cases.h"
#include "class.h"
#include "exercise.h"
#include "files.h"
#include "limits.h"
#include "neutral.h"
#include "options.h"
#include "program.h"
#include "report.h"
#include "results.h"
#include "stopping.h"
#include "submission.h"

namespace {

// What a learner reads (the report, results.json) names their files as in
// their own folder, never by the grading machine's paths, and speaks of no
// option of the checker's: the paths below are taken out of its texts. The
// standard error stream, the teacher's, keeps them.
struct ForLearner {
    std::string name;                                      // the submission's own name
    std::vector<std::pair<std::string, std::string>> out;  // a path, and what it becomes

    std::string operator()(std::string text) const {
        for (const auto& [path, becomes] : out) {
            for (std::size_t at; (at = text.find(path + "/")) != std::string::npos;)
                text.erase(at, path.size() + 1);
            for (std::size_t at = 0; (at = text.find(path, at)) != std::string::npos;
                 at += becomes.size())
                text.replace(at, path.size(), becomes);
        }
        for (const char* words : {" (--report DIR)", " (--report)"})
            for (std::size_t at; (at = text.find(words)) != std::string::npos;)
                text.erase(at, std::strlen(words));
        return text;
    }
    Verdict operator()(Verdict v) const {
        v.reason = (*this)(v.reason);
        v.log = (*this)(v.log);
        for (std::string& line : v.notes) line = (*this)(line);
        v.outcomes = (*this)(std::move(v.outcomes));
        return v;
    }
    std::vector<Outcome> operator()(std::vector<Outcome> outcomes) const {
        for (Outcome& o : outcomes) {
            o.detail = (*this)(o.detail);
            o.output = (*this)(o.output);
        }
        return outcomes;
    }
};

// The program's or folder's own name, and its paths (as given, absolute,
// and with every link followed), the package's, out of what a learner reads.
ForLearner forLearner(const std::string& program, const std::string& package,
                      const std::string& copy) {
    namespace fs = std::filesystem;
    ForLearner f;
    std::error_code ec;
    fs::path given = fs::path(program).lexically_normal();
    if (given.filename().empty()) given = given.parent_path();
    f.name = given.filename().string();
    if (program.rfind("http://", 0) == 0 || f.name.empty()) {
        f.name = program;
        return f;
    }
    std::vector<std::pair<std::string, std::string>> paths;
    for (const fs::path& path : {fs::absolute(given, ec), fs::canonical(given, ec), given})
        if (!path.empty()) paths.emplace_back(path.string(), f.name);
    if (!copy.empty()) paths.emplace_back(copy, f.name);
    if (!package.empty()) {
        paths.emplace_back(fs::absolute(package, ec).lexically_normal().string(), "the package");
        paths.emplace_back(fs::canonical(package, ec).string(), "the package");
    }
    // The longest first, so that no shorter one cuts into it; "." and the
    // like, given as they are, would cut into any text.
    std::sort(paths.begin(), paths.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& path : paths)
        if (path.first.size() > 1 && path.first.find('/') != std::string::npos)
            f.out.push_back(path);
    return f;
}

// The files read after the check, whatever it came to: the results for a
// course site, the report's summary for a class, the report of the cases
// that ran; and for a program that could not be checked, why, in its report.
int conclude(Verdict given, const std::string& program, const std::string& reportDir,
             const std::string& resultsJson, bool gradedIsZero, const ForLearner& learner) {
    if (given.status == NotBuilt)
        std::fprintf(stderr, "check: %s did not build: %s\n", shown(program).c_str(),
                     shown(given.reason).c_str());
    else if (given.status == NotChecked)
        std::fprintf(stderr, "check: %s\n", shown(given.reason).c_str());
    // Moved, not copied: the outcomes hold every case's frames.
    const Verdict verdict = learner(std::move(given));
    if (!reportDir.empty() && (verdict.status == AllPassed || verdict.status == SomeFailed)) {
        const auto passed = int(std::count_if(verdict.outcomes.begin(), verdict.outcomes.end(),
                                              [](const Outcome& o) { return o.passed; }));
        if (!writeReport(reportDir, learner.name, verdict.outcomes, passed,
                         int(verdict.outcomes.size()) - passed, verdict.notes)) {
            std::fprintf(stderr, "check: the report could not be written to %s\n",
                         reportDir.c_str());
            return 2;
        }
        std::fprintf(stderr, "check: report in %s/index.html\n", shown(reportDir).c_str());
    }
    bool written = resultsJson.empty() || writeResultsJson(resultsJson, verdict);
    if (!reportDir.empty()) {
        written = writeSummary(reportDir, verdict) && written;
        if (verdict.status == NotChecked || verdict.status == NotBuilt)
            written = writeUncheckedReport(reportDir, learner.name, verdict) && written;
    }
    if (!written) {
        std::fprintf(stderr, "check: the results could not be written to %s\n",
                     (resultsJson.empty() ? reportDir : resultsJson).c_str());
        return NotChecked;
    }
    return gradedIsZero ? 0 : verdict.status;
}

}  // namespace

int main(int argc, char** argv) {
    // The cases' threads make and drop frames of a megabyte or more many
    // times a second: in one heap, not one each, what one frees another
    // reuses, rather than each holding its own.
    mallopt(M_ARENA_MAX, 1);
    // Ctrl-C ends the X server, the program, wine or the browser, and
    // removes the temporary folders, as the end of a check does.
    endEverythingOnStopSignals();
    const std::optional<CheckOptions> options = readCommandLine(argc, argv);
    if (!options) return 2;
    if (options->isClass()) return classCommand(*options);
    const std::string &reportDir = options->reportDir, &program = options->program,
                      &resultsJson = options->resultsJson, &package = options->package,
                      &against = options->against;
    const bool sandboxed = options->sandboxed, floor = options->floor;

    // The exercise, read before anything runs: a wrong line is refused at once.
    bool wrongExercise = false;
    const std::optional<Exercise> exercise = readExercise(*options, wrongExercise);
    if (wrongExercise) return 2;

    std::string error;
    if (!reportDir.empty()) {
        const std::string why = prepareReport(reportDir);
        if (!why.empty()) {
            std::fprintf(stderr, "check: no report can be written to %s: %s\n", reportDir.c_str(),
                         why.c_str());
            return 2;
        }
    }
    if (!resultsJson.empty() && !canWrite(resultsJson)) {
        std::fprintf(stderr, "check: no results can be written to %s\n", resultsJson.c_str());
        return 2;
    }
    // The teacher's program, run as the learner's is, and its file held to
    // it before any of the learner's cases, unless a class did so for all,
    // or the program checked is the teacher's itself: that check is this one.
    std::unique_ptr<CheckedProgram> reference;
    std::unique_ptr<Oracle> oracle = cpuOracle(floor);
    std::string referenceError;
    if (!against.empty()) {
        reference = checkedProgram(against, *options, &*exercise, referenceError);
        if (reference) oracle = programOracle(*exercise, *reference);
        std::error_code ec;
        const bool itself = std::filesystem::is_regular_file(program, ec) &&
                            std::filesystem::equivalent(program, against, ec);
        if (reference && !options->referenceChecked && !itself &&
            !passesItself(*options, *exercise, *reference, *oracle))
            return 2;
    }
    Verdict verdict;
    std::error_code ec;
    Submission submission;
    std::string copy;  // the private copy a folder is built in
    if (std::filesystem::is_directory(program, ec)) {
        submission = prepareSubmission(program, package, sandboxed);
        if (submission.folder) copy = submission.folder->path();
        for (const std::string& line : submission.notes)
            std::fprintf(stderr, "check: %s\n", line.c_str());
        verdict.notes = submission.notes;
        if (submission.program.empty()) {
            verdict.status = submission.built ? NotChecked : NotBuilt;
            // A build's first error, quoted: cut where it is long.
            verdict.reason = submission.built ? submission.error : cutLine(submission.error);
            verdict.log = submission.log;
            return conclude(verdict, program, reportDir, resultsJson, options->gradedIsZero,
                            forLearner(program, package, copy));
        }
    }
    const std::string path = submission.program.empty() ? program : submission.program;
    const std::unique_ptr<CheckedProgram> checked =
        checkedProgram(path, *options, exercise ? &*exercise : nullptr, error);
    if (!checked || (!against.empty() && !reference)) {
        verdict.reason = checked ? "the reference program: " + referenceError : error;
        return conclude(verdict, program, reportDir, resultsJson, options->gradedIsZero,
                        forLearner(program, package, copy));
    }
    std::vector<Outcome> outcomes;
    const Exercise colourCube = colourCubeExercise();
    if (!runExercise(reference ? *exercise : colourCube, *checked, *oracle, outcomes, error)) {
        verdict.reason = program + ": " + error;
        return conclude(verdict, program, reportDir, resultsJson, options->gradedIsZero,
                        forLearner(program, package, copy));
    }

    int passed = 0, failed = 0;
    for (const Outcome& o : outcomes) (o.passed ? passed : failed)++;
    std::printf("%d passed, %d failed\n", passed, failed);
    verdict.status = failed == 0 ? AllPassed : SomeFailed;
    verdict.outcomes = std::move(outcomes);
    return conclude(std::move(verdict), program, reportDir, resultsJson, options->gradedIsZero,
                    forLearner(program, package, copy));
}
