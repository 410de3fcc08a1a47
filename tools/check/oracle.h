// What a learner's program is held to, case by case: the one seam of the
// checker's one runner (against.h). The colour cube's CPU reference is one
// oracle (the frame of a step is the rendered view of the keys and resizes
// so far, and a wrong one is diagnosed); the teacher's own program is the
// other (its recorded frames, statuses and messages).
#ifndef ZENTIL_TOOLS_CHECK_ORACLE_H
#define ZENTIL_TOOLS_CHECK_ORACLE_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "exercise.h"
#include "image.h"
#include "viewer_cases.h"

// The colour a window is covered with before its program is told that it
// was uncovered, to see what it draws next: no colour of the colour cube's
// faces or background.
const Rgb Covered{7, 77, 177};

// A step of a run, and what it is called where it fails. `own`: the frame
// after it is judged as this step's effect (not as that of a key typed
// before it, as in the keys that must change nothing).
struct Move {
    ExerciseStep step;
    std::string where;
    bool own = true;
};

// The frame that a step must show.
class Expected {
public:
    virtual ~Expected() = default;
    // Whether `frame` is it; `framed` is the frame that the wait before
    // took (empty before the first).
    virtual bool met(const Image& frame, const Image& framed) const = 0;
    // The picture shown beside `frame` in the report.
    virtual const Image& picture(const Image& frame) const = 0;
    // The pixels of `frame` that differ from it, marked in `diff`.
    virtual int differing(const Image& frame, Image& diff) const = 0;
    // What is wrong with `frame`, which is not it, after `step`: `framed` as
    // above. The driver is there to look further (cover the window).
    virtual std::string wrong(ViewerDriver& d, const Image& frame, const Image& framed,
                              const ExerciseStep& step,
                              std::chrono::milliseconds patience) const = 0;
};
using Frames = std::vector<std::shared_ptr<const Expected>>;

// What a failure case must end with.
struct FailureExpected {
    int status = 1;
    ShaderCase message{"", {}, {}, {}, false};
    // The folder the oracle's own run had: a path in its message is read
    // as the learner's run's folder. Empty if none.
    std::string folder;
    std::string whose;  // after what was expected in a detail
};

class Oracle {
public:
    virtual ~Oracle() = default;

    // The time the oracle takes of the check's, besides the learner's.
    virtual std::chrono::seconds time() const = 0;
    // Why a case was not run once the check's time was up, for a learner
    // whose check has `learnerTime`.
    virtual std::string timeUp(std::chrono::seconds learnerTime) const = 0;
    // The window case's reason where the learner's program shows none.
    virtual std::string noWindow(const Exercise& e) const = 0;
    // Whether the first frame is a case of its own, after the window's.
    virtual bool startUpCase() const = 0;

    // A case of steps as its PASS or FAIL line names it, and the step `i`
    // of its moves (0: the first frame, then each step) where it fails.
    virtual std::string caseName(const std::vector<ExerciseStep>& steps) const = 0;
    virtual std::string where(const Exercise& e, const std::vector<ExerciseStep>& steps,
                              std::size_t i) const = 0;
    // What a key that must change nothing changed: "view" or "frame".
    virtual const char* changes() const = 0;
    // A failure case as its line names it.
    virtual std::string failureName(const FailureCase& c) const = 0;

    // The frames after each of `moves`, in one run from the start; `key`
    // names the case, the same for the same moves. False, with why, if the
    // oracle could not give them.
    virtual bool record(const std::string& key, const std::vector<Move>& moves, Frames& frames,
                        std::chrono::steady_clock::time_point deadline, std::string& why) = 0;
    // How a program given the broken files of `c` must end; false, with
    // why, if the oracle could not say.
    virtual bool failing(const std::string& key, const FailureCase& c, FailureExpected& out,
                         std::chrono::steady_clock::time_point deadline, std::string& why) = 0;
};

// The colour cube's CPU reference, for colourCubeExercise(): with `floor`,
// any frame drawn after the keys is taken (scripts/bench check).
std::unique_ptr<Oracle> cpuOracle(bool floor);

// The broken shader files of `c` for `program`, each in the GLSL version of
// its own other file.
class CheckedProgram;
ShaderTexts brokenFiles(const Exercise& e, const FailureCase& c, const CheckedProgram& program);

#endif
