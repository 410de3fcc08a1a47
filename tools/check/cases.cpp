#include "cases.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cube_reference.h"
#include "diagnosis.h"
#include "exercise.h"
#include "limits.h"
#include "neutral.h"
#include "viewer_cases.h"
#include "waits.h"

namespace {

using Clock = std::chrono::steady_clock;

// The waits, as limits.h has them.
const std::chrono::seconds Settle = Limits.settle;
const std::chrono::milliseconds Still = Limits.still;
const std::chrono::milliseconds StillPause = Limits.stillPause;
const std::chrono::seconds Redrawn = Limits.redrawn;
const std::chrono::seconds QuitPatience = Limits.quitPatience;
const std::chrono::seconds RunEndsAfter = Limits.runEndsAfter;

// The colour that the window is covered with to see whether the program
// draws it again: no colour of the cube's faces or the background.
const Rgb Covered{7, 77, 177};

// "vertex does not compile" from "VertexDoesNotCompile": the words of a
// case's name.
std::string words(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (std::isupper(static_cast<unsigned char>(c)) && !out.empty()) out += ' ';
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

class Checker {
public:
    // `time` is the most the whole check of the program may take. With
    // `floor`, what a program needs for the cases: each frame taken as soon
    // as it is drawn, whatever it shows (scripts/bench check).
    Checker(const CheckedProgram& program, std::chrono::seconds time, bool floor)
        : program_(program), time_(time), deadline_(Clock::now() + time), floor_(floor) {}

    void run(const std::vector<std::function<Outcome()>>& cases, std::size_t first) {
        runInOrder(cases, first, deadline_, timeUp(), [this](Outcome o) { report(std::move(o)); });
    }

    // The window and the start-up frame, in the first run; false if the
    // program could not be started or showed no window, and why in `why`.
    bool window(std::string& why) {
        CheckedRun run = program_.start(runEnd(deadline_));
        if (!run.viewer) {
            why = "the program could not be started: " + run.viewer.error;
            return false;
        }
        ViewerDriver& d = *run.viewer.driver;
        const bool opened = d.openWindow(0, 0, Patience);
        // A program that takes the checker's hold on its run fails these
        // two cases, and is then held to the others as any program is.
        if (!d.lost().empty()) {
            for (const std::string& name :
                 {"window \"" + std::string(ViewerTitle) + "\" " + sizeName(ViewerSize, ViewerSize),
                  std::string("start-up frame")}) {
                Outcome o;
                o.name = name;
                fail(o, cutShort(d.lost()));
                report(std::move(o));
            }
            return true;
        }
        if (!opened) {
            why = "the program showed no window: " + d.error() + "; " + said(d.stderrText());
            if (!d.running()) why += "; it ended" + endedHow(d);
            return false;
        }
        Outcome o;
        o.name = "window \"" + std::string(ViewerTitle) + "\" " + sizeName(ViewerSize, ViewerSize);
        const std::string title = program_.title(d);
        const Image first = d.grab();
        if (title != ViewerTitle) {
            fail(o, "the title is " + quotedLine(title));
        } else if (first.width != ViewerSize || first.height != ViewerSize) {
            fail(o, "the window is " + std::to_string(first.width) + "x" +
                        std::to_string(first.height));
        }

        Outcome start;
        start.name = "start-up frame";
        if (resized(start, d, ViewerSize, ViewerSize))
            shows(start, d, ViewState(), ViewerSize, ViewerSize, "");
        if (!d.lost().empty()) {
            o = blameLoss(std::move(o), run);
            start = blameLoss(std::move(start), run);
            for (Outcome* failed : {&o, &start})
                if (!failed->passed) failed->detail = cutShort(failed->detail);
        }
        report(std::move(o));
        report(std::move(start));
        return true;
    }

    Outcome keys(const KeyCase& c) {
        Outcome o;
        o.name = "keys";
        if (c.width != ViewerSize || c.height != ViewerSize)
            o.name = "resize " + sizeName(c.width, c.height) + ", keys";
        for (const std::string& step : c.steps) o.name += " " + inQuotes(step);
        CheckedRun run = program_.start(runEnd(deadline_));
        ViewerDriver* d = open(o, run);
        ViewState s;
        bool ok = d && shows(o, *d, s, ViewerSize, ViewerSize, "before any key");
        if (ok && (c.width != ViewerSize || c.height != ViewerSize)) {
            ok = resized(o, *d, c.width, c.height) &&
                 shows(o, *d, s, c.width, c.height, "after the resize");
        }
        for (std::size_t i = 0; ok && i < c.steps.size(); ++i) {
            const ViewState before = s;
            ok = type(o, *d, c.steps[i]);
            applyKeys(s, c.steps[i]);
            ok = ok && shows(o, *d, s, c.width, c.height, "at " + inQuotes(c.steps[i]), before);
        }
        return blameLoss(std::move(o), run);
    }

    Outcome resize() {
        Outcome o;
        o.name = "resize to " + sizeName(WideWidth, WideHeight) + " and back";
        CheckedRun run = program_.start(runEnd(deadline_));
        ViewerDriver* d = open(o, run);
        const ViewState s;
        if (d && shows(o, *d, s, ViewerSize, ViewerSize, "before the resize") &&
            resized(o, *d, WideWidth, WideHeight) &&
            shows(o, *d, s, WideWidth, WideHeight, "at " + sizeName(WideWidth, WideHeight)) &&
            resized(o, *d, ViewerSize, ViewerSize))
            shows(o, *d, s, ViewerSize, ViewerSize,
                  "at " + sizeName(ViewerSize, ViewerSize) + " again");
        return blameLoss(std::move(o), run);
    }

    // Every key without a command, each followed by one that turns the view
    // to and fro: the frame after it shows whether the first changed the view.
    Outcome otherKeys() {
        Outcome o;
        o.name = "other keys change nothing";
        CheckedRun run = program_.start(runEnd(deadline_));
        ViewerDriver* d = open(o, run);
        ViewState s;
        const std::string base = "oo";
        bool ok =
            d && shows(o, *d, s, ViewerSize, ViewerSize, "before any key") && type(o, *d, base);
        applyKeys(s, base);
        ok = ok && shows(o, *d, s, ViewerSize, ViewerSize, "at " + inQuotes(base) + " before them",
                         ViewState());
        // The two keys that follow each of them, alone first: a mistake in
        // one of those is not blamed on the key before it.
        for (const char toggle : {'O', 'o'}) {
            const ViewState before = s;
            ok = ok && type(o, *d, std::string(1, toggle));
            applyKey(s, static_cast<unsigned char>(toggle));
            ok = ok && shows(o, *d, s, ViewerSize, ViewerSize,
                             "at " + inQuotes(std::string(1, toggle)) + " before them", before);
        }
        std::string untypable;
        char toggle = 'o';
        for (int code = 1; ok && code < 127; ++code) {
            const char key = char(code);
            if (commandKeys().find(key) != std::string::npos) continue;
            if (!d->sendKey(static_cast<unsigned char>(key))) {
                untypable += key;
                continue;
            }
            ok = type(o, *d, std::string(1, toggle));
            applyKey(s, static_cast<unsigned char>(toggle));
            ok = ok && shows(o, *d, s, ViewerSize, ViewerSize,
                             inQuotes(std::string(1, key)) + " changed the view (after it, " +
                                 inQuotes(std::string(1, toggle)) + ")");
            toggle = toggle == 'o' ? 'O' : 'o';
        }
        if (ok && !untypable.empty()) o.detail = "not typed here: " + inQuotes(untypable);
        return blameLoss(std::move(o), run);
    }

    Outcome quit(char key) {
        Outcome o;
        o.name = "quit key " + inQuotes(std::string(1, key));
        CheckedRun run = program_.start(runEnd(deadline_));
        ViewerDriver* d = open(o, run);
        // The window is there to take the key, whatever it shows.
        if (d && type(o, *d, std::string(1, key))) {
            const std::chrono::milliseconds wait =
                std::min<std::chrono::milliseconds>(patience(), QuitPatience);
            const std::optional<int> status = d->waitExit(wait);
            o.output = d->stderrText();
            const std::string problem = quitProblem(status, 0, wait, o.output);
            if (!problem.empty()) fail(o, problem);
        }
        return blameLoss(std::move(o), run);
    }

    Outcome shaders(const ShaderCase& c) {
        Outcome o;
        o.name = "shader files: " + words(c.name);
        ShaderTexts replaced;
        const std::pair<const char*, const ShaderFile&> files[] = {
            {VertexShaderFile, c.vertex}, {FragmentShaderFile, c.fragment}};
        for (const auto& [name, file] : files) {
            if (file.kind == ShaderFile::Missing) replaced[name] = std::nullopt;
            if (file.kind == ShaderFile::Text) replaced[name] = file.text;
        }
        // The unlinkable file in the GLSL version of the program's own
        // vertex shader, so that it compiles whichever that is.
        if (c.fragment.kind == ShaderFile::Text && c.fragment.text == UnlinkableFragmentText)
            replaced[FragmentShaderFile] =
                unlinkableFragmentFor(program_.ownShader(VertexShaderFile).value_or(""));
        if (late(o)) return o;
        CheckedRun run = program_.startWith(replaced, runEnd(deadline_));
        if (!run.viewer) {
            fail(o, "the program could not be started: " + run.viewer.error);
            return o;
        }
        ViewerDriver& d = *run.viewer.driver;
        const std::chrono::milliseconds wait = patience();
        const std::optional<int> status = d.waitExit(wait);
        o.output = d.stderrText();
        const std::string problem = messageProblem(status, 1, wait, o.output, c, "");
        if (!problem.empty()) fail(o, problem);
        return blameLoss(std::move(o), run);
    }

    std::vector<Outcome>& outcomes() { return outcomes_; }

private:
    // How long a wait may take now: Patience, less once the check's time
    // is nearly up.
    std::chrono::milliseconds patience() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        return std::max(std::chrono::milliseconds(0),
                        std::min<std::chrono::milliseconds>(Patience, left));
    }
    std::string timeUp() const {
        return "the check's " + std::to_string(time_.count()) + " s for the program were up";
    }
    bool late(Outcome& o) const {
        return Clock::now() >= deadline_ && !fail(o, "not run: " + timeUp());
    }
    // A detail of the first run, which the cases' runner does not see: cut
    // short as theirs are, once the time is up.
    std::string cutShort(const std::string& detail) const {
        return Clock::now() >= deadline_ ? "cut short, " + timeUp() + ": " + detail : detail;
    }

    // The reference of a view, rendered once: the cases come back to the
    // same views again and again. Held by the map, which moves none of its
    // entries, for as long as the check: not copied for each wait.
    const Reference& reference(const ViewState& s, int width, int height) {
        const auto key = std::make_tuple(s.radius, s.theta, s.phi, s.zNear, s.zFar, width, height);
        {
            std::lock_guard<std::mutex> hold(referencesLock_);
            const auto it = references_.find(key);
            if (it != references_.end()) return it->second;
        }
        Reference ref = renderReference(s, width, height);
        std::lock_guard<std::mutex> hold(referencesLock_);
        return references_.emplace(key, std::move(ref)).first->second;
    }

    static bool fail(Outcome& o, const std::string& detail) {
        if (o.passed) {
            o.passed = false;
            o.detail = detail;
        }
        return false;
    }

    // The started program's window, open at the viewer's size; null after
    // a failure, which `o` then says.
    ViewerDriver* open(Outcome& o, CheckedRun& run) {
        if (late(o)) return nullptr;
        if (!run.viewer) {
            fail(o, "the program could not be started: " + run.viewer.error);
            return nullptr;
        }
        ViewerDriver& d = *run.viewer.driver;
        if (!d.openWindow(ViewerSize, ViewerSize, patience())) {
            std::string why = "no window: " + d.error() + "; " + said(d.stderrText());
            if (!d.running()) why += "; it ended" + endedHow(d);
            fail(o, why);
            return nullptr;
        }
        return &d;
    }

    static bool resized(Outcome& o, ViewerDriver& d, int width, int height) {
        return d.resize(width, height) ||
               fail(o, "the window could not be resized to " + std::to_string(width) + "x" +
                           std::to_string(height) + ": " + d.error());
    }

    static bool type(Outcome& o, ViewerDriver& d, const std::string& keys) {
        for (const char k : keys)
            if (!d.sendKey(static_cast<unsigned char>(k)))
                return fail(o, "the key " + inQuotes(std::string(1, k)) +
                                   " could not be typed: " + d.error());
        return true;
    }

    // Why the frame stayed as it was before the keys, found by covering the
    // window and telling the program it was uncovered: it draws the view of
    // the keys then (it asked for no redraw after them), or the view before
    // them (it did not take them, or they changed nothing that shows), or
    // nothing at all (it stopped drawing). Empty where the window cannot be
    // covered, or the keys' wrong effect may be named.
    std::string unmoved(ViewerDriver& d, const Reference& ref, const ViewState& before,
                        const ViewState& s, int width, int height) {
        WindowAccess* window = d.windowAccess();
        if (window == nullptr || !window->paint(Covered) || !window->expose()) return "";
        Image covered;
        const Image drawn =
            waitForImage(
                d, [&](const Image& frame) { return !flat(frame) || frame.pixels[0] != Covered; },
                std::min<std::chrono::milliseconds>(patience(), Redrawn), &covered)
                .value_or(covered);
        if (!drawn.empty() && matches(drawn, ref))
            return "the frame showed these keys only once the window was uncovered: no "
                   "redraw was asked for after them";
        if (drawn.empty() || (flat(drawn) && drawn.pixels[0] == Covered))
            return "the program stopped drawing: its window stayed covered when it was uncovered";
        if (recognise(drawn, s, before, width, height)) return "";
        return "the frame stayed as it was before these keys: they changed nothing that shows";
    }

    // Waits until the frame shows the view of `s`, or stays another frame
    // for the settling time; `where` says when, in the detail of a failure,
    // and `before` is the view before the keys, one the frame may show.
    bool shows(Outcome& o, ViewerDriver& d, const ViewState& s, int width, int height,
               const std::string& where, std::optional<ViewState> before = std::nullopt) {
        const Reference& ref = reference(s, width, height);
        const Image framed = o.seen;  // the frame that the last wait took
        Image last, previous;
        auto changed = Clock::now();
        bool ended = false;
        // The floor takes the first frame drawn after the keys, and one that
        // the keys leave as it was only where that is the view.
        std::optional<Image> shown = waitForImage(
            d,
            [&](const Image& frame) {
                return (floor_ && (framed.empty() || frame != framed)) || matches(frame, ref);
            },
            patience(), &last,
            [&] {
                if (last != previous) {
                    previous = last;
                    changed = Clock::now();
                }
                const auto same = Clock::now() - changed;
                if (same > Settle) return false;
                if (same > Still) std::this_thread::sleep_for(StillPause);
                ended = !d.running();
                return !ended;
            });
        if (shown) {
            o.expected = nearer(ref, *shown);
            o.seen = std::move(*shown);
            o.diff = Image();
            return true;
        }
        o.expected = nearer(ref, last);
        o.seen = last;
        countMismatches(last, ref, &o.diff);
        std::string detail;
        if (ended) {
            o.output = d.stderrText();
            detail = "the program ended" + endedHow(d) + "; " + said(o.output);
        } else if (last.empty()) {
            detail = "the window could not be read: " + d.error();
        } else {
            // A frame that stayed as it was before the keys: why, where
            // unmoved can tell; else what the frame shows.
            if (before && !framed.empty() && last == framed && *before != s)
                detail = unmoved(d, ref, *before, s, width, height);
            if (detail.empty()) detail = diagnose(last, ref, s, before.value_or(s), width, height);
        }
        return fail(o, where.empty() ? detail : where + ": " + detail);
    }

    void report(Outcome o) {
        printOutcome(o);
        outcomes_.push_back(std::move(o));
    }

    const CheckedProgram& program_;
    const std::chrono::seconds time_;
    const Clock::time_point deadline_;
    const bool floor_;
    std::vector<Outcome> outcomes_;
    std::mutex referencesLock_;
    std::map<std::tuple<float, float, float, float, float, int, int>, Reference> references_;
};

}  // namespace

std::chrono::steady_clock::time_point runEnd(std::chrono::steady_clock::time_point deadline) {
    return deadline + RunEndsAfter;
}

Outcome blameLoss(Outcome o, const CheckedRun& run) {
    // A run started too late for its case never ran it.
    if (o.passed || !run.viewer || o.detail.rfind("not run: ", 0) == 0) return o;
    const std::string lost = run.viewer.driver->lost();
    if (!lost.empty()) o.detail = lost;
    return o;
}

// What a program wrote, for a detail: its first line, quoted.
std::string said(const std::string& err) {
    if (err.empty()) return "it wrote nothing";
    return "it wrote " + quotedLine(messageLine(err, 0)) +
           (messageLine(err, 1).empty() ? "" : " and more");
}

std::string endedHow(ViewerDriver& d) {
    const std::optional<int> status = d.waitExit(std::chrono::milliseconds(0));
    const std::string how = status ? " with status " + std::to_string(*status) : "";
    const std::string limit = d.limitReached();
    return limit.empty() ? how : how + ", stopped at its limit of " + limit;
}

std::string quitProblem(const std::optional<int>& status, int expected,
                        std::chrono::milliseconds waited, const std::string& err) {
    if (!status)
        return "still running " + number(double(waited.count()) / 1000) + " s after the key";
    if (*status != expected)
        return "status " + std::to_string(*status) + " instead of " + std::to_string(expected) +
               "; " + said(err);
    return "";
}

std::string messageProblem(const std::optional<int>& status, int expected,
                           std::chrono::milliseconds waited, const std::string& err,
                           const ShaderCase& c, const std::string& whose) {
    if (!status)
        return "still running after " + number(double(waited.count()) / 1000) + " s; " + said(err);
    if (*status != expected)
        return "status " + std::to_string(*status) + " instead of " + std::to_string(expected) +
               whose + "; " + said(err);
    if (c.firstLines.empty()) return "";
    // The message may follow other lines (a library's warnings); its log,
    // after it, may be the empty line of an empty log.
    const std::optional<int> at = messageAt(err, c);
    if (!at && lineEnds(err) <= 1)
        return "the message was " + quotedLine(messageLine(err, 0)) + " instead of " +
               quotedLine(c.firstLines.front()) + whose;
    if (!at)
        return "no line " + quotedLine(c.firstLines.front()) + whose + " among the " +
               std::to_string(lineEnds(err)) + " lines it wrote, the first " +
               quotedLine(messageLine(err, 0));
    if (c.logFollows && lineEnds(err) < *at + 2)
        return "no info log after " + quotedLine(messageLine(err, *at)) +
               (whose.empty() ? "" : ", where the reference program wrote one");
    if (err.back() != '\n') return "the message does not end with a line end";
    return "";
}

void printOutcome(const Outcome& o) {
    const std::string line =
        o.passed ? "PASS " + o.name + (o.detail.empty() ? "" : " (" + o.detail + ")")
                 : "FAIL " + o.name + ": " + o.detail;
    std::printf("%s\n", shown(line).c_str());
    std::fflush(stdout);
}

bool runCases(const CheckedProgram& program, bool floor, std::vector<Outcome>& outcomes,
              std::string& why) {
    Checker checker(program, program.checkTime(), floor);
    if (!checker.window(why)) return false;
    // The start-up frame is checked with the window.
    std::vector<std::function<Outcome()>> cases;
    for (const KeyCase& c : keyCases())
        if (!c.steps.empty()) cases.push_back([&checker, c] { return checker.keys(c); });
    cases.push_back([&] { return checker.keys(spaceRestoresCase()); });
    cases.push_back([&] { return checker.resize(); });
    const std::size_t longest = cases.size();
    cases.push_back([&] { return checker.otherKeys(); });
    for (const char key : quitKeys())
        cases.push_back([&checker, key] { return checker.quit(key); });
    for (const ShaderCase& c : shaderCases())
        cases.push_back([&checker, c] { return checker.shaders(c); });
    checker.run(cases, longest);
    // Moved: they hold every case's frames.
    outcomes = std::move(checker.outcomes());
    return true;
}
