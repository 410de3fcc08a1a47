#include "against.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cube_reference.h"
#include "diagnosis.h"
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
const milliseconds Poll = Limits.poll;
const std::chrono::seconds Redrawn = Limits.redrawn;
const std::chrono::seconds QuitPatience = Limits.quitPatience;
// The colour that the reference's window is covered with before it is told
// that it was uncovered: what it draws next is drawn after the keys.
const Rgb Covered{7, 77, 177};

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

// The steps of a run, and what each is called where it fails.
struct Move {
    ExerciseStep step;
    std::string where;
};

class Against {
public:
    Against(const Exercise& e, const CheckedProgram& learner, const CheckedProgram& reference)
        : e_(e),
          learner_(learner),
          reference_(reference),
          deadline_(Clock::now() + learner.checkTime() + reference.checkTime()) {}

    static constexpr const char* TimeUp = "the check's time was up";
    Clock::time_point deadline() const { return deadline_; }

    // The learner's window, in a run of its own; false if it shows none.
    bool window(std::string& why) {
        CheckedRun run = learner_.start(runEnd(deadline_));
        if (!run.viewer)
            return why = "the program could not be started: " + run.viewer.error, false;
        ViewerDriver& d = *run.viewer.driver;
        const bool opened = d.openWindow(0, 0, Patience);
        Outcome o;
        o.name = "window \"" + e_.title + "\" " + sizeName(e_.width, e_.height);
        // A program that takes the checker's hold on its run fails the
        // case, and is then held to the others as any program is.
        if (!d.lost().empty()) {
            fail(o, d.lost());
            report(std::move(o));
            return true;
        }
        if (!opened) {
            why = "the program showed no \"" + e_.title + "\" window: " + d.error() + "; " +
                  said(d.stderrText());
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
        report(blameLoss(std::move(o), run));
        return true;
    }

    // A case of steps: the reference's frames first, then the learner's
    // held to them.
    Outcome steps(const std::vector<ExerciseStep>& steps) {
        Outcome o;
        o.name = "steps";
        for (const ExerciseStep& s : steps) o.name += " " + stepName(s);
        std::vector<Move> moves = {first()};
        for (std::size_t i = 0; i < steps.size(); ++i)
            moves.push_back(
                {steps[i], "at step " + std::to_string(i + 1) + ", " + stepName(steps[i])});
        std::vector<Image> frames;
        if (!record(o, moves, frames)) return o;
        CheckedRun run = learner_.start(runEnd(deadline_));
        ViewerDriver* d = open(o, run);
        for (std::size_t i = 0; d && i < moves.size(); ++i)
            if (!(apply(o, *d, moves[i].step) &&
                  shows(o, *d, frames[i], moves[i].where, moves[i].step)))
                break;
        return blameLoss(std::move(o), run);
    }

    // Each key that must change nothing, followed by one of the two keys
    // that undo each other: the frame after it is the reference's after
    // that key alone.
    Outcome unchanged(const UnchangedKeys& u) {
        Outcome o;
        o.name = "other keys change nothing";
        const ExerciseStep t0{u.toggles[0], 0, 0}, t1{u.toggles[1], 0, 0};
        const std::vector<Move> moves = {
            first(),
            {{u.before, 0, 0}, "at " + inQuotes(u.before) + " before them"},
            {t0, "at " + inQuotes(t0.keys) + " before them"},
            {t1, "at " + inQuotes(t1.keys) + " before them"},
            {t1, ""},
            {t0, ""}};
        std::vector<Image> frames;
        if (!record(o, moves, frames)) return o;
        CheckedRun run = learner_.start(runEnd(deadline_));
        ViewerDriver* d = open(o, run);
        bool ok = d != nullptr;
        for (std::size_t i = 0; ok && i < 4; ++i)
            ok = apply(o, *d, moves[i].step) &&
                 shows(o, *d, frames[i], moves[i].where, moves[i].step);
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
            ok = apply(o, *d, toggle) && shows(o, *d, frames[n % 2 == 0 ? 4 : 5],
                                               inQuotes(key) + " changed the frame (after it, " +
                                                   inQuotes(toggle.keys) + ")",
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

    // Broken shader files: the learner's program ends with the reference's
    // status and its message's first line, as a whole line anywhere on
    // standard error (a library may warn first), and with a log after it
    // where the reference wrote one. Each run's private folder may show in
    // its message; the reference's is read as the learner's.
    Outcome failure(const FailureCase& c) {
        Outcome o;
        o.name = "shader files: " + failureName(c);
        // Each program's broken files in the GLSL version of its own other
        // file.
        const auto replaced = [&](const CheckedProgram& program) {
            ShaderTexts out;
            for (const bool vertex : {true, false}) {
                const std::string& name = vertex ? e_.vertexShader : e_.fragmentShader;
                const ShaderBreak how = vertex ? c.vertex : c.fragment;
                const std::string& other = vertex ? e_.fragmentShader : e_.vertexShader;
                if (how == ShaderBreak::Missing) out[name] = std::nullopt;
                if (how != ShaderBreak::Missing && how != ShaderBreak::Own)
                    out[name] =
                        brokenShaderText(how, vertex, program.ownShader(other).value_or(""));
            }
            return out;
        };
        if (late(o)) return o;
        std::string refFolder, refErr;
        std::optional<int> refStatus;
        {
            CheckedRun run = reference_.startWith(replaced(reference_), runEnd(deadline_));
            if (!run.viewer) return unjudged(o, "could not be started: " + run.viewer.error);
            refStatus = run.viewer.driver->waitExit(patience());
            refErr = run.viewer.driver->stderrText();
            if (run.folder) refFolder = run.folder->path();
        }
        if (!refStatus) return unjudged(o, "did not end with the files of \"" + o.name + "\"");
        CheckedRun run = learner_.startWith(replaced(learner_), runEnd(deadline_));
        if (!run.viewer) return fail(o, "the program could not be started: " + run.viewer.error), o;
        ViewerDriver& d = *run.viewer.driver;
        const milliseconds wait = patience();
        const std::optional<int> status = d.waitExit(wait);
        o.output = d.stderrText();
        std::string message = messageLine(refErr, 0);
        if (run.folder) {
            message = replaceAll(message, underWine(refFolder), underWine(run.folder->path()));
            message = replaceAll(message, refFolder, run.folder->path());
        }
        const ShaderCase expected{"",
                                  {},
                                  {},
                                  refErr.empty() || c.statusOnly
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{message},
                                  lineEnds(refErr) > 1 && !c.statusOnly};
        const std::string problem = messageProblem(status, *refStatus, wait, o.output, expected,
                                                   " (the reference program's)");
        if (!problem.empty()) fail(o, problem);
        return blameLoss(std::move(o), run);
    }

    void report(Outcome o) {
        printOutcome(o);
        outcomes_.push_back(std::move(o));
    }

    std::vector<Outcome>& outcomes() { return outcomes_; }
    // Why the reference could not give what a case needed, if it could not.
    std::string referenceProblem() {
        std::lock_guard<std::mutex> hold(lock_);
        return referenceProblem_;
    }

private:
    // The first frame compared: after the stop keys of an animated program.
    Move first() const {
        return {{e_.stopKeys, 0, 0},
                e_.animated() ? "after the stop keys " + inQuotes(e_.stopKeys) : "before any key"};
    }

    milliseconds patience() const {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
        return std::max(milliseconds(0), std::min<milliseconds>(Patience, left));
    }
    bool late(Outcome& o) const {
        return Clock::now() >= deadline_ && !fail(o, std::string("not run: ") + TimeUp);
    }
    static bool fail(Outcome& o, const std::string& detail) {
        if (o.passed) {
            o.passed = false;
            o.detail = detail;
        }
        return false;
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

    static bool apply(Outcome& o, ViewerDriver& d, const ExerciseStep& step) {
        if (const MouseStep& m = step.mouse; m.kind != MouseStep::Kind::None) {
            MouseButtons* mouse = d.mouseButtons();
            const bool done =
                mouse &&
                (m.kind == MouseStep::Kind::Click  ? mouse->click(m.button, m.x, m.y)
                 : m.kind == MouseStep::Kind::Drag ? mouse->drag(m.button, m.x, m.y, m.toX, m.toY)
                                                   : mouse->pickMenu(m.button, m.x, m.y, m.entry));
            return done ||
                   fail(o, stepName(step) + " could not be done: " +
                               (mouse ? d.error()
                                      : "this backend moves no mouse (the browser's types keys "
                                        "alone)"));
        }
        if (step.width > 0)
            return d.resize(step.width, step.height) ||
                   fail(o, "the window could not be resized to " +
                               sizeName(step.width, step.height) + ": " + d.error());
        for (const Key& k : keysOf(step.keys))
            if (const std::string why = typeKey(d, k); !why.empty())
                return fail(o, "the key " + inQuotes(keyText(k)) + " could not be typed: " + why);
        return true;
    }

    // The reference's frame once it has taken the keys: still for Hold,
    // then the same once it has been covered and told it was uncovered (the
    // program takes that after the keys, so what it draws then is drawn
    // after them), until two such frames agree.
    std::optional<Image> settled(ViewerDriver& d, std::string& why) {
        std::optional<Image> frame = waitForStill(d, Hold, patience());
        WindowAccess* window = d.windowAccess();
        for (int round = 0; frame && window && round < 5; ++round) {
            if (!window->paint(Covered) || !window->expose()) return frame;
            const std::optional<Image> again =
                waitForStill(d, Hold, std::min<milliseconds>(patience(), Redrawn),
                             [](const Image& f) { return !covered(f); });
            if (again && *again == *frame) return frame;
            frame = again;
        }
        why = frame ? "kept changing its frame"
                    : "showed no frame that stayed the same for " + std::to_string(Hold.count()) +
                          " ms" + (d.running() ? "" : ": it ended; " + said(d.stderrText()));
        return std::nullopt;
    }

    // The reference's frame after each move, in a run of its own.
    bool record(Outcome& o, const std::vector<Move>& moves, std::vector<Image>& frames) {
        if (late(o)) return false;
        CheckedRun run = reference_.start(runEnd(deadline_));
        if (!run.viewer) return unjudged(o, "could not be started: " + run.viewer.error), false;
        ViewerDriver& d = *run.viewer.driver;
        if (!d.openWindow(e_.width, e_.height, patience())) {
            const std::optional<int> status = d.waitExit(milliseconds(0));
            return unjudged(o, "showed no window: " + d.error() + "; " + said(d.stderrText()) +
                                   (status ? "; status " + std::to_string(*status) : "")),
                   false;
        }
        for (const Move& m : moves) {
            Outcome ignored;
            std::string why;
            if (!apply(ignored, d, m.step)) return unjudged(o, ignored.detail), false;
            const std::optional<Image> frame = settled(d, why);
            if (!frame) return unjudged(o, why + " " + m.where), false;
            frames.push_back(*frame);
        }
        return true;
    }

    // Waits until the learner's frame matches the reference's `expected`
    // (and, in an animated exercise, has stayed the same for Hold), or
    // stays another for Settle, or keeps changing.
    bool shows(Outcome& o, ViewerDriver& d, const Image& expected, const std::string& where,
               const ExerciseStep& step) {
        const Image before = o.seen;
        const bool hold = e_.animated();
        const auto start = Clock::now();
        const auto deadline = start + patience();
        auto changed = start;
        Image last;
        std::string detail;
        for (;;) {
            Image frame = d.grab();
            const auto now = Clock::now();
            if (frame != last) {
                last = std::move(frame);
                changed = now;
            }
            const auto same = now - changed;
            if (!last.empty() &&
                countMismatches(last, {&expected}, ColourTolerance) <=
                    e_.allowedMismatches(last.width, last.height) &&
                (!hold || same >= Hold)) {
                o.expected = expected;
                o.seen = last;
                o.diff = Image();
                return true;
            }
            if (!d.running()) {
                o.output = d.stderrText();
                detail = "the program ended" + endedHow(d) + "; " + said(o.output);
                break;
            }
            if (same >= Settle || now >= deadline) break;
            if (now - start >= Settle + Hold && same < Hold) {
                detail = "its frame kept changing: it never stayed the same for " +
                         std::to_string(Hold.count()) + " ms in " + std::to_string(Settle.count()) +
                         " s";
                break;
            }
            std::this_thread::sleep_for(same > Hold ? StillPause : Poll);
        }
        o.expected = expected;
        o.seen = last;
        const int differ = countMismatches(last, {&expected}, ColourTolerance, &o.diff);
        if (detail.empty() && last.empty()) detail = "the window could not be read: " + d.error();
        if (detail.empty() && (last.width != expected.width || last.height != expected.height))
            detail = "the frame is " + sizeName(last.width, last.height) + " instead of " +
                     sizeName(expected.width, expected.height);
        if (detail.empty()) {
            detail = std::to_string(differ) +
                     " pixels differ from the reference program's frame (at most " +
                     std::to_string(e_.allowedMismatches(last.width, last.height)) + " allowed)";
            if (!before.empty() && last == before && !step.keys.empty())
                detail += "; the frame stayed as it was before " + inQuotes(step.keys);
            detail += ": the report (--report DIR) shows the two frames";
        }
        return fail(o, where + ": " + detail);
    }

    const Exercise& e_;
    const CheckedProgram& learner_;
    const CheckedProgram& reference_;
    const Clock::time_point deadline_;
    std::vector<Outcome> outcomes_;
    std::mutex lock_;
    std::string referenceProblem_;
};

}  // namespace

bool runAgainst(const Exercise& exercise, const CheckedProgram& learner,
                const CheckedProgram& reference, std::vector<Outcome>& outcomes, std::string& why) {
    Against against(exercise, learner, reference);
    if (!against.window(why)) return false;
    std::vector<std::function<Outcome()>> cases;
    std::size_t longest = 0, most = 0;
    for (const std::vector<ExerciseStep>& steps : exercise.cases) {
        if (steps.size() > most) {
            most = steps.size();
            longest = cases.size();
        }
        cases.push_back([&against, &steps] { return against.steps(steps); });
    }
    if (exercise.unchanged) {
        longest = cases.size();
        cases.push_back([&] { return against.unchanged(*exercise.unchanged); });
    }
    for (const Key& k : keysOf(exercise.quitKeys))
        cases.push_back([&against, key = keyText(k)] { return against.quit(key); });
    for (const FailureCase& c : exercise.failures)
        cases.push_back([&against, &c] { return against.failure(c); });
    runInOrder(cases, longest, against.deadline(), Against::TimeUp,
               [&](Outcome o) { against.report(std::move(o)); });
    // Moved: they hold every case's frames.
    outcomes = std::move(against.outcomes());
    why = against.referenceProblem();
    return why.empty();
}
