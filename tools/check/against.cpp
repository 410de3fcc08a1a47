#include "against.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cube_reference.h"
#include "diagnosis.h"
#include "files.h"
#include "key_text.h"
#include "limits.h"
#include "neutral.h"
#include "text.h"
#include "viewer_cases.h"
#include "waits.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The still-frame rule (limits.h): in an animated exercise a learner's frame
// must also have stayed the same for Hold. A learner's frame that stays wrong
// for Settle, or never stays the same for Hold in that long, is its answer.
const milliseconds Hold = Limits.still;
const std::chrono::seconds Settle = Limits.settle;
const milliseconds StillPause = Limits.stillPause;
const std::chrono::seconds Redrawn = Limits.redrawn;
const std::chrono::seconds QuitPatience = Limits.quitPatience;

// Keys of an exercise, which its reader has found all named rightly.
std::vector<Key> keysOf(const std::string& text) {
    std::string why;
    return parseKeys(text, why).value_or(std::vector<Key>());
}

bool covered(const Image& frame) { return flat(frame) && frame.pixels.front() == Covered; }

// A path as a Windows program under wine names it.
std::string underWine(const std::string& path) {
    std::string out = "Z:" + path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

bool fail(Outcome& o, const std::string& detail) {
    if (o.passed) {
        o.passed = false;
        o.detail = detail;
    }
    return false;
}

// How long a wait may take now: Patience, less once `deadline` is near.
milliseconds patience(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    return std::max(milliseconds(0), std::min<milliseconds>(Patience, left));
}

bool apply(Outcome& o, ViewerDriver& d, const ExerciseStep& step) {
    if (const MouseStep& m = step.mouse; m.kind != MouseStep::Kind::None) {
        MouseButtons* mouse = d.mouseButtons();
        const bool done =
            mouse &&
            (m.kind == MouseStep::Kind::Click  ? mouse->click(m.button, m.x, m.y)
             : m.kind == MouseStep::Kind::Drag ? mouse->drag(m.button, m.x, m.y, m.toX, m.toY)
                                               : mouse->pickMenu(m.button, m.x, m.y, m.entry));
        return done || fail(o, stepName(step) + " could not be done: " +
                                   (mouse ? d.error()
                                          : "this backend moves no mouse (the browser's types keys "
                                            "alone)"));
    }
    if (step.width > 0)
        return d.resize(step.width, step.height) ||
               fail(o, "the window could not be resized to " + sizeName(step.width, step.height) +
                           ": " + d.error());
    for (const Key& k : keysOf(step.keys))
        if (const std::string why = typeKey(d, k); !why.empty())
            return fail(o, "the key " + inQuotes(keyText(k)) + " could not be typed: " + why);
    return true;
}

// The reference's frame once it has taken the keys: still for Hold, then
// the same once it has been covered and told it was uncovered (the program
// takes that after the keys, so what it draws then is drawn after them),
// until two such frames agree.
std::optional<Image> settled(ViewerDriver& d, Clock::time_point deadline, std::string& why) {
    std::optional<Image> frame = waitForStill(d, Hold, patience(deadline));
    WindowAccess* window = d.windowAccess();
    for (int round = 0; frame && window && round < 5; ++round) {
        if (!window->paint(Covered) || !window->expose()) return frame;
        const std::optional<Image> again =
            waitForStill(d, Hold, std::min<milliseconds>(patience(deadline), Redrawn),
                         [](const Image& f) { return !covered(f); });
        if (again && *again == *frame) return frame;
        frame = again;
    }
    why = frame ? "kept changing its frame"
                : "showed no frame that stayed the same for " + std::to_string(Hold.count()) +
                      " ms" + (d.running() ? "" : ": it ended; " + said(d.stderrText()));
    return std::nullopt;
}

// The teacher's program's frame of a step, to be matched within the
// exercise's tolerance.
class Picture : public Expected {
public:
    Picture(Image frame, const Exercise& e) : frame_(std::move(frame)), e_(e) {}
    bool met(const Image& frame, const Image&) const override {
        return countMismatches(frame, {&frame_}, ColourTolerance) <=
               e_.allowedMismatches(frame.width, frame.height);
    }
    const Image& picture(const Image&) const override { return frame_; }
    int differing(const Image& frame, Image& diff) const override {
        return countMismatches(frame, {&frame_}, ColourTolerance, &diff);
    }
    std::string wrong(ViewerDriver&, const Image& last, const Image& before,
                      const ExerciseStep& step, milliseconds) const override {
        if (last.width != frame_.width || last.height != frame_.height)
            return "the frame is " + sizeName(last.width, last.height) + " instead of " +
                   sizeName(frame_.width, frame_.height);
        std::string detail = std::to_string(countMismatches(last, {&frame_}, ColourTolerance)) +
                             " pixels differ from the reference program's frame (at most " +
                             std::to_string(e_.allowedMismatches(last.width, last.height)) +
                             " allowed)";
        if (!before.empty() && last == before && !step.keys.empty())
            detail += "; the frame stayed as it was before " + inQuotes(step.keys);
        return detail + ": the report (--report DIR) shows the two frames";
    }

private:
    const Image frame_;
    const Exercise& e_;
};

// The teacher's own program: each case run in it first, its frame of each
// step taken once it has settled, and its status and message of each
// failure case. What it gave a case is kept, so that a check that holds it
// to itself first runs it once for both.
class ProgramOracle : public Oracle {
public:
    ProgramOracle(const Exercise& e, const CheckedProgram& reference)
        : e_(e), reference_(reference) {}

    std::chrono::seconds time() const override { return reference_.checkTime(); }
    std::string timeUp(std::chrono::seconds) const override { return "the check's time was up"; }
    std::string noWindow(const Exercise& e) const override {
        return "the program showed no \"" + e.title + "\" window";
    }
    bool startUpCase() const override { return false; }
    std::string caseName(const std::vector<ExerciseStep>& steps) const override {
        std::string name = "steps";
        for (const ExerciseStep& s : steps) name += " " + stepName(s);
        return name;
    }
    std::string where(const Exercise& e, const std::vector<ExerciseStep>& steps,
                      std::size_t i) const override {
        if (i == 0)
            return e.animated() ? "after the stop keys " + inQuotes(e.stopKeys) : "before any key";
        return "at step " + std::to_string(i) + ", " + stepName(steps[i - 1]);
    }
    const char* changes() const override { return "frame"; }
    std::string failureName(const FailureCase& c) const override { return ::failureName(c); }

    // The reference's frame after each move, in a run of its own.
    bool record(const std::string& key, const std::vector<Move>& moves, Frames& frames,
                Clock::time_point deadline, std::string& why) override {
        if (std::optional<Frames> kept = find(frames_, key)) return frames = std::move(*kept), true;
        CheckedRun run = reference_.start(runEnd(deadline));
        if (!run.viewer) return why = "could not be started: " + run.viewer.error, false;
        ViewerDriver& d = *run.viewer.driver;
        if (!d.openWindow(e_.width, e_.height, patience(deadline))) {
            const std::optional<int> status = d.waitExit(milliseconds(0));
            why = "showed no window: " + d.error() + "; " + said(d.stderrText()) +
                  (status ? "; status " + std::to_string(*status) : "");
            return false;
        }
        Frames out;
        for (const Move& m : moves) {
            Outcome ignored;
            if (!apply(ignored, d, m.step))
                return why = "could not be driven " + m.where + ": " + ignored.detail, false;
            const std::optional<Image> frame = settled(d, deadline, why);
            if (!frame) return why += " " + m.where, false;
            out.push_back(std::make_shared<Picture>(*frame, e_));
        }
        keep(frames_, key, out);
        frames = std::move(out);
        return true;
    }

    // Its status and the first line of its message with the broken files.
    bool failing(const std::string& key, const FailureCase& c, FailureExpected& out,
                 Clock::time_point deadline, std::string& why) override {
        if (std::optional<FailureExpected> kept = find(failures_, key))
            return out = std::move(*kept), true;
        std::string refErr;
        std::optional<int> refStatus;
        {
            CheckedRun run = reference_.startWith(brokenFiles(e_, c, reference_), runEnd(deadline));
            if (!run.viewer) return why = "could not be started: " + run.viewer.error, false;
            refStatus = run.viewer.driver->waitExit(patience(deadline));
            refErr = run.viewer.driver->stderrText();
            if (run.folder) out.folder = run.folder->path();
        }
        if (!refStatus)
            return why = "did not end with the files of \"shader files: " + failureName(c) + "\"",
                   false;
        out.status = *refStatus;
        out.message = ShaderCase{"",
                                 {},
                                 {},
                                 refErr.empty() || c.statusOnly
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{messageLine(refErr, 0)},
                                 lineEnds(refErr) > 1 && !c.statusOnly};
        out.whose = " (the reference program's)";
        keep(failures_, key, out);
        return true;
    }

private:
    template <typename T>
    std::optional<T> find(const std::map<std::string, T>& kept, const std::string& key) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto it = kept.find(key);
        return it == kept.end() ? std::nullopt : std::optional<T>(it->second);
    }
    template <typename T>
    void keep(std::map<std::string, T>& kept, const std::string& key, const T& value) {
        std::lock_guard<std::mutex> hold(lock_);
        kept.emplace(key, value);
    }

    const Exercise& e_;
    const CheckedProgram& reference_;
    std::mutex lock_;
    std::map<std::string, Frames> frames_;
    std::map<std::string, FailureExpected> failures_;
};

class Against {
public:
    Against(const Exercise& e, const CheckedProgram& learner, Oracle& oracle, bool print)
        : e_(e),
          learner_(learner),
          oracle_(oracle),
          deadline_(Clock::now() + learner.checkTime() + oracle.time()),
          timeUp_(oracle.timeUp(learner.checkTime())),
          print_(print) {}

    Clock::time_point deadline() const { return deadline_; }
    const std::string& timeUp() const { return timeUp_; }

    // The learner's window, in a run of its own, and its first frame where
    // the oracle makes that a case; false if it shows none.
    bool window(std::string& why) {
        CheckedRun run = learner_.start(runEnd(deadline_));
        if (!run.viewer)
            return why = "the program could not be started: " + run.viewer.error, false;
        ViewerDriver& d = *run.viewer.driver;
        const bool opened = d.openWindow(0, 0, Patience);
        Outcome o, start;
        o.name = "window \"" + e_.title + "\" " + sizeName(e_.width, e_.height);
        start.name = "start-up frame";
        // A program that takes the checker's hold on its run fails the
        // case, and is then held to the others as any program is.
        if (!d.lost().empty()) {
            fail(o, cutShort(d.lost()));
            fail(start, cutShort(d.lost()));
            report(std::move(o));
            if (oracle_.startUpCase()) report(std::move(start));
            return true;
        }
        if (!opened) {
            why = oracle_.noWindow(e_) + ": " + d.error() + "; " + said(d.stderrText());
            if (!d.running()) why += "; it ended" + endedHow(d);
            return false;
        }
        const std::string title = learner_.title(d);
        const Image first = d.grab();
        o.seen = first;
        if (title != e_.title)
            fail(o, "the title is " + quotedLine(title));
        else if (first.width != e_.width || first.height != e_.height)
            fail(o, "the window is " + sizeName(first.width, first.height));
        if (oracle_.startUpCase()) {
            // At the exercise's size, whatever the window opened at.
            Frames frames;
            const ExerciseStep size{"", e_.width, e_.height};
            if (record(start, "start-up", {this->first({})}, frames) && apply(start, d, size))
                shows(start, d, *frames[0], "", size);
        }
        if (!d.lost().empty()) {
            o = blameLoss(std::move(o), run);
            start = blameLoss(std::move(start), run);
            for (Outcome* failed : {&o, &start})
                if (!failed->passed) failed->detail = cutShort(failed->detail);
        }
        report(std::move(o));
        if (oracle_.startUpCase()) report(std::move(start));
        return true;
    }

    // A case of steps: the oracle's frames first, then the learner's held
    // to them.
    Outcome steps(const std::string& key, const std::vector<ExerciseStep>& steps) {
        Outcome o;
        o.name = oracle_.caseName(steps);
        std::vector<Move> moves = {first(steps)};
        for (std::size_t i = 0; i < steps.size(); ++i)
            moves.push_back({steps[i], oracle_.where(e_, steps, i + 1)});
        Frames frames;
        if (!record(o, key, moves, frames)) return o;
        CheckedRun run = learner_.start(runEnd(deadline_));
        ViewerDriver* d = open(o, run);
        for (std::size_t i = 0; d && i < moves.size(); ++i)
            if (!(apply(o, *d, moves[i].step) &&
                  shows(o, *d, *frames[i], moves[i].where, moves[i].step)))
                break;
        return blameLoss(std::move(o), run);
    }

    // Each key that must change nothing, followed by one of the two keys
    // that undo each other: the frame after it is the oracle's after that
    // key alone.
    Outcome unchanged(const UnchangedKeys& u) {
        Outcome o;
        o.name = "other keys change nothing";
        const ExerciseStep t0{u.toggles[0], 0, 0}, t1{u.toggles[1], 0, 0};
        const std::vector<Move> moves = {
            first({}),
            {{u.before, 0, 0}, "at " + inQuotes(u.before) + " before them"},
            {t0, "at " + inQuotes(t0.keys) + " before them"},
            {t1, "at " + inQuotes(t1.keys) + " before them"},
            {t1, "", false},
            {t0, "", false}};
        Frames frames;
        if (!record(o, "unchanged", moves, frames)) return o;
        CheckedRun run = learner_.start(runEnd(deadline_));
        ViewerDriver* d = open(o, run);
        bool ok = d != nullptr;
        for (std::size_t i = 0; ok && i < 4; ++i)
            ok = apply(o, *d, moves[i].step) &&
                 shows(o, *d, *frames[i], moves[i].where, moves[i].step);
        std::string untypable;
        std::size_t n = 0;
        for (const Key& k : keysOf(u.list())) {
            if (!ok) break;
            const std::string key = keyText(k);
            if (!typeKey(*d, k).empty()) {
                untypable += key;
                continue;
            }
            const ExerciseStep& toggle = n % 2 == 0 ? t1 : t0;
            ok = apply(o, *d, toggle) && shows(o, *d, *frames[n % 2 == 0 ? 4 : 5],
                                               inQuotes(key) + " changed the " + oracle_.changes() +
                                                   " (after it, " + inQuotes(toggle.keys) + ")",
                                               {key + toggle.keys, 0, 0});
            ++n;
        }
        if (ok && !untypable.empty()) o.detail = "not typed here: " + inQuotes(untypable);
        return blameLoss(std::move(o), run);
    }

    // A quit key, whatever the frame shows: the program ends with the
    // exercise's status.
    Outcome quit(const std::string& key) {
        Outcome o;
        o.name = "quit key " + inQuotes(key);
        CheckedRun run = learner_.start(runEnd(deadline_));
        ViewerDriver* d = open(o, run);
        if (d && apply(o, *d, {key, 0, 0})) {
            const milliseconds wait = std::min<milliseconds>(patience(), QuitPatience);
            const std::optional<int> status = d->waitExit(wait);
            o.output = d->stderrText();
            const std::string problem = quitProblem(status, e_.quitStatus, wait, o.output);
            if (!problem.empty()) fail(o, problem);
        }
        return blameLoss(std::move(o), run);
    }

    // Broken shader files: the learner's program ends with the oracle's
    // status and its message's first line, as a whole line anywhere on
    // standard error (a library may warn first), and with a log after it
    // where the oracle has one. Each run's private folder may show in its
    // message; the oracle's is read as the learner's.
    Outcome failure(const std::string& key, const FailureCase& c) {
        Outcome o;
        o.name = "shader files: " + oracle_.failureName(c);
        if (late(o)) return o;
        FailureExpected expected;
        std::string why;
        if (!oracle_.failing(key, c, expected, deadline_, why)) return unjudged(o, why);
        CheckedRun run = learner_.startWith(brokenFiles(e_, c, learner_), runEnd(deadline_));
        if (!run.viewer) return fail(o, "the program could not be started: " + run.viewer.error), o;
        ViewerDriver& d = *run.viewer.driver;
        const milliseconds wait = patience();
        const std::optional<int> status = d.waitExit(wait);
        o.output = d.stderrText();
        if (run.folder && !expected.folder.empty())
            for (std::string& message : expected.message.firstLines) {
                message =
                    replaceAll(message, underWine(expected.folder), underWine(run.folder->path()));
                message = replaceAll(message, expected.folder, run.folder->path());
            }
        const std::string problem = messageProblem(status, expected.status, wait, o.output,
                                                   expected.message, expected.whose);
        if (!problem.empty()) fail(o, problem);
        return blameLoss(std::move(o), run);
    }

    void report(Outcome o) {
        if (print_) printOutcome(o);
        outcomes_.push_back(std::move(o));
    }

    std::vector<Outcome>& outcomes() { return outcomes_; }
    // Why the oracle could not give what a case needed, if it could not.
    std::string referenceProblem() {
        std::lock_guard<std::mutex> hold(lock_);
        return referenceProblem_;
    }

private:
    // The first frame compared: after the stop keys of an animated program.
    Move first(const std::vector<ExerciseStep>& steps) const {
        return {{e_.stopKeys, 0, 0}, oracle_.where(e_, steps, 0)};
    }

    milliseconds patience() const { return ::patience(deadline_); }
    bool late(Outcome& o) const {
        return Clock::now() >= deadline_ && !fail(o, "not run: " + timeUp_);
    }
    // A detail of the first run, which the cases' runner does not see: cut
    // short as theirs are, once the time is up.
    std::string cutShort(const std::string& detail) const {
        return Clock::now() >= deadline_ ? "cut short, " + timeUp_ + ": " + detail : detail;
    }
    Outcome& unjudged(Outcome& o, const std::string& what) {
        // Whatever the reference did, a case whose time ran out is not run,
        // as with the CPU reference.
        if (late(o)) return o;
        const std::string problem = "the reference program " + what;
        fail(o, "not judged: " + problem);
        std::lock_guard<std::mutex> hold(lock_);
        if (referenceProblem_.empty()) referenceProblem_ = problem + " (in \"" + o.name + "\")";
        return o;
    }

    // The oracle's frames after each move; false, `o` saying why, if it
    // has none.
    bool record(Outcome& o, const std::string& key, const std::vector<Move>& moves,
                Frames& frames) {
        if (late(o)) return false;
        std::string why;
        if (oracle_.record(key, moves, frames, deadline_, why)) return true;
        unjudged(o, why);
        return false;
    }

    // The started program's window, open at the exercise's size; null
    // after a failure, which `o` then says.
    ViewerDriver* open(Outcome& o, CheckedRun& run) {
        if (late(o)) return nullptr;
        if (!run.viewer) {
            fail(o, "the program could not be started: " + run.viewer.error);
            return nullptr;
        }
        ViewerDriver& d = *run.viewer.driver;
        if (!d.openWindow(e_.width, e_.height, patience())) {
            std::string why = "no window: " + d.error() + "; " + said(d.stderrText());
            if (!d.running()) why += "; it ended" + endedHow(d);
            fail(o, why);
            return nullptr;
        }
        return &d;
    }

    // Waits until the learner's frame is the `expected` one (and, in an
    // animated exercise, has stayed the same for Hold), or stays another
    // for Settle, or keeps changing; `where` says when, in the detail of a
    // failure.
    bool shows(Outcome& o, ViewerDriver& d, const Expected& expected, const std::string& where,
               const ExerciseStep& step) {
        const Image framed = o.seen;  // the frame that the last wait took
        const bool hold = e_.animated();
        const auto start = Clock::now();
        auto changed = start;
        Image last, previous;
        bool ended = false, changing = false;
        const auto note = [&](const Image& frame) {
            if (frame != previous) {
                previous = frame;
                changed = Clock::now();
            }
            return Clock::now() - changed;
        };
        std::optional<Image> shown = waitForImage(
            d,
            [&](const Image& frame) {
                const auto same = note(frame);
                return expected.met(frame, framed) && (!hold || same >= Hold);
            },
            patience(), &last,
            [&] {
                const auto same = note(last);
                ended = !d.running();
                if (ended || same >= Settle) return false;
                if (Clock::now() - start >= Settle + Hold && same < Hold) {
                    changing = true;
                    return false;
                }
                if (same > Hold) std::this_thread::sleep_for(StillPause);
                return true;
            });
        if (shown) {
            o.expected = expected.picture(*shown);
            o.seen = std::move(*shown);
            o.diff = Image();
            return true;
        }
        o.expected = expected.picture(last);
        o.seen = last;
        expected.differing(last, o.diff);
        std::string detail;
        if (ended) {
            o.output = d.stderrText();
            detail = "the program ended" + endedHow(d) + "; " + said(o.output);
        } else if (changing) {
            detail = "its frame kept changing: it never stayed the same for " +
                     std::to_string(Hold.count()) + " ms in " + std::to_string(Settle.count()) +
                     " s";
        } else if (last.empty()) {
            detail = "the window could not be read: " + d.error();
        } else {
            detail = expected.wrong(d, last, framed, step, patience());
        }
        return fail(o, where.empty() ? detail : where + ": " + detail);
    }

    const Exercise& e_;
    const CheckedProgram& learner_;
    Oracle& oracle_;
    const Clock::time_point deadline_;
    const std::string timeUp_;
    const bool print_;
    std::vector<Outcome> outcomes_;
    std::mutex lock_;
    std::string referenceProblem_;
};

}  // namespace

std::unique_ptr<Oracle> programOracle(const Exercise& exercise, const CheckedProgram& reference) {
    return std::make_unique<ProgramOracle>(exercise, reference);
}

bool runExercise(const Exercise& exercise, const CheckedProgram& learner, Oracle& oracle,
                 std::vector<Outcome>& outcomes, std::string& why, bool print) {
    Against against(exercise, learner, oracle, print);
    if (!against.window(why)) return false;
    std::vector<std::function<Outcome()>> cases;
    std::size_t longest = 0, most = 0;
    for (std::size_t i = 0; i < exercise.cases.size(); ++i) {
        const std::vector<ExerciseStep>& steps = exercise.cases[i];
        if (steps.size() > most) {
            most = steps.size();
            longest = cases.size();
        }
        cases.push_back([&against, &steps, key = "steps " + std::to_string(i)] {
            return against.steps(key, steps);
        });
    }
    if (exercise.unchanged) {
        longest = cases.size();
        cases.push_back([&] { return against.unchanged(*exercise.unchanged); });
    }
    for (const Key& k : keysOf(exercise.quitKeys))
        cases.push_back([&against, key = keyText(k)] { return against.quit(key); });
    for (std::size_t i = 0; i < exercise.failures.size(); ++i)
        cases.push_back([&against, &c = exercise.failures[i], key = "fail " + std::to_string(i)] {
            return against.failure(key, c);
        });
    runInOrder(cases, longest, against.deadline(), against.timeUp(),
               [&](Outcome o) { against.report(std::move(o)); });
    // Moved: they hold every case's frames.
    outcomes = std::move(against.outcomes());
    why = against.referenceProblem();
    return why.empty();
}

std::string failsItself(const Exercise& exercise, const CheckedProgram& reference, Oracle& oracle,
                        bool beside) {
    const auto at = [](int line, const std::string& why) {
        return (line > 0 ? std::to_string(line) + ": " : std::string()) + why;
    };
    if (beside)
        for (const std::string* name : {&exercise.vertexShader, &exercise.fragmentShader})
            if (!name->empty() && !reference.ownShader(*name))
                return at(exercise.lines.shaders,
                          "the reference program has no shader file " + *name + " beside it");
    std::vector<Outcome> outcomes;
    std::string why;
    const bool judged = runExercise(exercise, reference, oracle, outcomes, why, false);
    if (outcomes.empty()) return at(exercise.lines.title, "the reference program: " + why);
    // The outcomes in the order runExercise gives them, each with its line.
    std::vector<int> lines = {exercise.lines.title};
    lines.insert(lines.end(), exercise.lines.cases.begin(), exercise.lines.cases.end());
    if (exercise.unchanged) lines.push_back(exercise.lines.unchanged);
    lines.insert(lines.end(), keysOf(exercise.quitKeys).size(), exercise.lines.quit);
    lines.insert(lines.end(), exercise.lines.failures.begin(), exercise.lines.failures.end());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        if (o.passed) continue;
        int line = i < lines.size() ? lines[i] : 0;
        if (i == 0 && o.detail.rfind("the window is ", 0) == 0) line = exercise.lines.size;
        return at(line, "the reference program fails this line's case against itself: FAIL " +
                            o.name + ": " + o.detail);
    }
    return judged ? "" : at(exercise.lines.title, "the reference program: " + why);
}

std::optional<Exercise> readExercise(const CheckOptions& options, bool& wrong) {
    wrong = false;
    const std::string& file = options.exerciseFile;
    if (file.empty()) return std::nullopt;
    wrong = true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::fprintf(stderr, "check: cannot read the exercise %s\n", file.c_str());
        return std::nullopt;
    }
    std::string why;
    std::optional<Exercise> exercise = parseExercise(readFile(file), why);
    if (!exercise) {
        // "FILE:LINE: expected ...", or "FILE: no ... line" for one missing.
        std::fprintf(stderr, "check: %s:%s%s\n", file.c_str(),
                     std::isdigit(static_cast<unsigned char>(why[0])) ? "" : " ", why.c_str());
        return std::nullopt;
    }
    if (options.against.empty() && !(*exercise == colourCubeExercise())) {
        std::fprintf(stderr,
                     "check: %s: only the colour cube's own cases (exercises/colorcube) are "
                     "held to a CPU reference; give the teacher's program with --against\n",
                     file.c_str());
        return std::nullopt;
    }
    wrong = false;
    return exercise;
}

std::unique_ptr<CheckedProgram> checkedProgram(const std::string& path, const CheckOptions& options,
                                               const Exercise* exercise, std::string& error) {
    SandboxLimits limits = Limits.sandbox;
    if (options.memoryBytes) limits.memoryBytes = *options.memoryBytes;
    ProgramShape shape;
    if (exercise) {
        shape.title = exercise->title;
        if (!exercise->vertexShader.empty()) shape.vertexShader = exercise->vertexShader;
        if (!exercise->fragmentShader.empty()) shape.fragmentShader = exercise->fragmentShader;
        shape.checkTime = exercise->limits.checkTime;
        // --memory, given for this check, before the exercise's.
        if (exercise->limits.memoryBytes && !options.memoryBytes)
            limits.memoryBytes = *exercise->limits.memoryBytes;
    }
    return CheckedProgram::make(path, options.winePrefix, options.sandboxed, error, shape, limits);
}

bool passesItself(const CheckOptions& options, const Exercise& exercise,
                  const CheckedProgram& reference, Oracle& oracle) {
    const std::string slip =
        failsItself(exercise, reference, oracle, options.against.rfind("http://", 0) != 0);
    if (slip.empty()) return true;
    std::fprintf(stderr, "check: %s:%s%s\n", options.exerciseFile.c_str(),
                 std::isdigit(static_cast<unsigned char>(slip[0])) ? "" : " ", shown(slip).c_str());
    return false;
}
