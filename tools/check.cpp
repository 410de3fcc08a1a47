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
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "check_program.h"
#include "cube_reference.h"
#include "files.h"
#include "image.h"
#include "stopping.h"
#include "viewer_cases.h"
#include "waits.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame that stays wrong this long after the keys is taken as the
// program's answer; a right one is taken at once.
const std::chrono::seconds Settle(5);
// A program that runs redraws its uncovered window within milliseconds.
const std::chrono::seconds Redrawn(2);
// A quit key ends a right program at once; under wine, within a second.
const std::chrono::seconds QuitPatience(10);

// Keys as a case shows them: in double quotes, with C escapes for what does
// not print.
std::string inQuotes(const std::string& keys) {
    std::string out = "\"";
    for (const char c : keys) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20 || code >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// An angle in degrees with its sign, as the keys step it (5 degrees each).
std::string degrees(float radians) {
    const double d = double(radians) * 180.0 / M_PI;
    char text[32];
    std::snprintf(text, sizeof text, "%+.4g°", std::abs(d) < 5e-4 ? 0.0 : d);
    return text;
}

// "vshader42.glsl" from "VertexDoesNotCompile": the words of a case's name.
std::string words(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (std::isupper(static_cast<unsigned char>(c)) && !out.empty()) out += ' ';
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool flat(const Image& image) {
    for (const Rgb& p : image.pixels)
        if (p != image.pixels.front()) return false;
    return true;
}

// What a program wrote, for a detail: its first line, quoted.
std::string said(const std::string& err) {
    if (err.empty()) return "it wrote nothing";
    return "it wrote \"" + messageLine(err, 0) + "\"" +
           (messageLine(err, 1).empty() ? "" : " and more");
}

struct Outcome {
    std::string name;
    bool passed = true;
    std::string detail;
    // The last frame checked: the reference, the frame seen, their difference.
    Image expected, seen, diff;
    std::string output;  // what the program wrote, for the report
};

// The view the frame shows when it is not the expected one, if it is one of
// the views that a plausible mistake gives: the view before the keys, one
// parameter off by a key's step or two, turned the other way, or forgotten,
// or a stale aspect ratio.
std::optional<std::string> recognise(const Image& frame, const ViewState& s,
                                     const ViewState& before, int width, int height) {
    struct Guess {
        ViewState state;
        double aspect;
    };
    const double aspect = double(width) / double(height);
    const float dr = [] {
        ViewState one;
        applyKey(one, 'o');
        return one.theta;
    }();
    std::vector<Guess> guesses;
    auto add = [&](ViewState g, double a) { guesses.push_back({g, a}); };
    for (const float t :
         {-s.theta, s.theta + dr, s.theta - dr, s.theta + 2 * dr, s.theta - 2 * dr, 0.0f}) {
        ViewState g = s;
        g.theta = t;
        add(g, aspect);
    }
    // One clipping distance left as it was: named before the view before
    // the keys, which the frame also matches where the other change does
    // not show.
    for (const bool nearOnly : {true, false}) {
        ViewState g = s;
        (nearOnly ? g.zFar : g.zNear) = nearOnly ? before.zFar : before.zNear;
        add(g, aspect);
    }
    // The keys of the step did nothing.
    add(before, aspect);
    for (const float p : {-s.phi, s.phi + dr, s.phi - dr, s.phi + 2 * dr, s.phi - 2 * dr, 0.0f}) {
        ViewState g = s;
        g.phi = p;
        add(g, aspect);
    }
    for (const float r : {s.radius * 2, s.radius / 2, s.radius * 1.5f, s.radius / 1.5f, 1.0f}) {
        ViewState g = s;
        g.radius = r;
        add(g, aspect);
    }
    // The keys of the step turned or moved the other way, as many steps.
    {
        ViewState g = s;
        g.theta = 2 * before.theta - s.theta;
        add(g, aspect);
        g = s;
        g.phi = 2 * before.phi - s.phi;
        add(g, aspect);
        g = s;
        g.radius = before.radius * before.radius / s.radius;
        add(g, aspect);
    }
    for (const double f : {1.1, 0.9, 1 / 1.1, 1 / 0.9}) {
        ViewState g = s;
        g.zNear = float(s.zNear * f);
        g.zFar = float(s.zFar * f);
        add(g, aspect);
    }
    {
        ViewState g = s;
        g.zNear = ViewState().zNear;
        g.zFar = ViewState().zFar;
        add(g, aspect);
    }
    add(ViewState(), aspect);
    if (width != height) {
        add(s, 1.0);
        add(s, double(height) / double(width));
    }
    for (const Guess& g : guesses) {
        std::vector<std::string> differences;
        auto differ = [&](float a, float b) { return std::abs(a - b) > 1e-6f * (1 + std::abs(b)); };
        if (differ(g.state.theta, s.theta))
            differences.push_back("theta " + degrees(g.state.theta) + " instead of " +
                                  degrees(s.theta));
        if (differ(g.state.phi, s.phi))
            differences.push_back("phi " + degrees(g.state.phi) + " instead of " + degrees(s.phi));
        if (differ(g.state.radius, s.radius))
            differences.push_back("radius " + number(g.state.radius) + " instead of " +
                                  number(s.radius));
        if (differ(g.state.zNear, s.zNear) && !differ(g.state.zFar, s.zFar))
            differences.push_back("near distance " + number(g.state.zNear) + " instead of " +
                                  number(s.zNear));
        else if (differ(g.state.zFar, s.zFar) && !differ(g.state.zNear, s.zNear))
            differences.push_back("far distance " + number(g.state.zFar) + " instead of " +
                                  number(s.zFar));
        else if (differ(g.state.zNear, s.zNear))
            differences.push_back("clipping distances " + number(g.state.zNear) + " to " +
                                  number(g.state.zFar) + " instead of " + number(s.zNear) + " to " +
                                  number(s.zFar));
        if (std::abs(g.aspect - aspect) > 1e-9)
            differences.push_back("aspect " + number(g.aspect) + " instead of " + number(aspect));
        if (differences.empty()) continue;
        const Reference ref = renderReference(g.state, width, height, g.aspect);
        if (countMismatches(frame, ref) > allowedMismatches(frame)) continue;
        std::string text = "the frame matches the reference for ";
        for (std::size_t i = 0; i < differences.size(); ++i)
            text += (i ? ", " : "") + differences[i];
        return text;
    }
    return {};
}

// The colour that the window is covered with to see whether the program
// draws it again: no colour of the cube's faces or the background.
const Rgb Covered{7, 77, 177};

bool same(const ViewState& a, const ViewState& b) {
    return a.radius == b.radius && a.theta == b.theta && a.phi == b.phi && a.zNear == b.zNear &&
           a.zFar == b.zFar;
}

// The picture of the reference nearer to the frame: with the front face on a
// clipping plane or without it.
const Image& nearer(const Reference& ref, const Image& frame) {
    return countMismatches(frame, {&ref.clipped}, ColourTolerance) <
                   countMismatches(frame, {&ref.drawn}, ColourTolerance)
               ? ref.clipped
               : ref.drawn;
}

class Checker {
public:
    // `time` is the most the whole check of the program may take.
    // With `floor`, what a program needs for the cases: each frame taken
    // as soon as it is drawn, whatever it shows (scripts/bench check).
    Checker(const CheckedProgram& program, std::chrono::seconds time, bool floor)
        : program_(program), time_(time), deadline_(Clock::now() + time), floor_(floor) {}

    // The cases, `workers` at a time, each in its own run of the program;
    // their lines printed in order, each as soon as it and those before it
    // are done.
    // `first` is started before the others: the longest, which would
    // otherwise end the check alone.
    void run(const std::vector<std::function<Outcome()>>& cases, std::size_t first,
             unsigned workers) {
        std::vector<std::size_t> order = {first};
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (i != first) order.push_back(i);
        std::vector<std::optional<Outcome>> done(cases.size());
        std::size_t next = 0, printed = 0;
        std::mutex lock;
        auto work = [&] {
            for (;;) {
                std::size_t i;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    if (next == cases.size()) return;
                    i = order[next++];
                }
                Outcome o = cases[i]();
                std::lock_guard<std::mutex> hold(lock);
                done[i] = std::move(o);
                while (printed < done.size() && done[printed]) report(std::move(*done[printed++]));
            }
        };
        std::vector<std::thread> threads;
        for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
        work();
        for (std::thread& t : threads) t.join();
    }

    // The window and the start-up frame, in the first run; false if the
    // program could not be started or showed no window, and why in `why`.
    bool window(std::string& why) {
        CheckedRun run = program_.start();
        if (!run.viewer) {
            why = "the program could not be started: " + run.viewer.error;
            return false;
        }
        ViewerDriver& d = *run.viewer.driver;
        if (!d.openWindow(0, 0, Patience)) {
            why = "the program showed no window: " + d.error() + "; " + said(d.stderrText());
            if (const std::optional<int> status = d.waitExit(std::chrono::milliseconds(0)))
                why += "; it ended with status " + std::to_string(*status);
            return false;
        }
        Outcome o;
        o.name = "window \"" + std::string(ViewerTitle) + "\" " + std::to_string(ViewerSize) + "x" +
                 std::to_string(ViewerSize);
        const std::string title = program_.title(d);
        const Image first = d.grab();
        if (title != ViewerTitle) {
            fail(o, "the title is \"" + title + "\"");
        } else if (first.width != ViewerSize || first.height != ViewerSize) {
            fail(o, "the window is " + std::to_string(first.width) + "x" +
                        std::to_string(first.height));
        }
        report(std::move(o));

        Outcome start;
        start.name = "start-up frame";
        if (resized(start, d, ViewerSize, ViewerSize))
            shows(start, d, ViewState(), ViewerSize, ViewerSize, "");
        report(std::move(start));
        return true;
    }

    Outcome keys(const KeyCase& c) {
        Outcome o;
        o.name = "keys";
        if (c.width != ViewerSize || c.height != ViewerSize)
            o.name =
                "resize " + std::to_string(c.width) + "x" + std::to_string(c.height) + ", keys";
        for (const std::string& step : c.steps) o.name += " " + inQuotes(step);
        CheckedRun run = program_.start();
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
        return o;
    }

    Outcome resize() {
        Outcome o;
        o.name = "resize to 1024x512 and back";
        CheckedRun run = program_.start();
        ViewerDriver* d = open(o, run);
        const ViewState s;
        if (d && shows(o, *d, s, ViewerSize, ViewerSize, "before the resize") &&
            resized(o, *d, 1024, 512) && shows(o, *d, s, 1024, 512, "at 1024x512") &&
            resized(o, *d, ViewerSize, ViewerSize))
            shows(o, *d, s, ViewerSize, ViewerSize, "at 512x512 again");
        return o;
    }

    // Every key without a command, each followed by one that turns the view
    // to and fro: the frame after it shows whether the first changed the view.
    Outcome otherKeys() {
        Outcome o;
        o.name = "other keys change nothing";
        CheckedRun run = program_.start();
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
        const std::string commands = "\x1bqQzZrRoOpP ";
        std::string untypable;
        char toggle = 'o';
        for (int code = 1; ok && code < 127; ++code) {
            const char key = char(code);
            if (commands.find(key) != std::string::npos) continue;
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
        return o;
    }

    Outcome quit(char key) {
        Outcome o;
        o.name = "quit key " + inQuotes(std::string(1, key));
        CheckedRun run = program_.start();
        ViewerDriver* d = open(o, run);
        // The window is there to take the key, whatever it shows.
        if (d && type(o, *d, std::string(1, key))) {
            const std::chrono::milliseconds wait =
                std::min<std::chrono::milliseconds>(patience(), QuitPatience);
            const std::optional<int> status = d->waitExit(wait);
            o.output = d->stderrText();
            if (!status)
                fail(o,
                     "still running " + number(double(wait.count()) / 1000) + " s after the key");
            else if (*status != 0)
                fail(o, "status " + std::to_string(*status) + " instead of 0; " + said(o.output));
        }
        return o;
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
        if (late(o)) return o;
        CheckedRun run = program_.startWith(replaced);
        if (!run.viewer) {
            fail(o, "the program could not be started: " + run.viewer.error);
            return o;
        }
        ViewerDriver& d = *run.viewer.driver;
        const std::chrono::milliseconds wait = patience();
        const std::optional<int> status = d.waitExit(wait);
        o.output = d.stderrText();
        // The message may follow other lines (a library's warnings); its
        // log, after it, may be the empty line of an empty log.
        const std::optional<int> at = messageAt(o.output, c);
        if (!status) {
            fail(o, "still running after " + number(double(wait.count()) / 1000) + " s; " +
                        said(o.output));
        } else if (*status != 1) {
            fail(o, "status " + std::to_string(*status) + " instead of 1; " + said(o.output));
        } else if (!at && lineEnds(o.output) <= 1) {
            fail(o, "the message was \"" + messageLine(o.output, 0) + "\" instead of \"" +
                        c.firstLines.front() + "\"");
        } else if (!at) {
            fail(o, "no line \"" + c.firstLines.front() + "\" among the " +
                        std::to_string(lineEnds(o.output)) + " lines it wrote, the first \"" +
                        messageLine(o.output, 0) + "\"");
        } else if (c.logFollows && lineEnds(o.output) < *at + 2) {
            fail(o, "no info log after \"" + messageLine(o.output, *at) + "\"");
        } else if (o.output.back() != '\n') {
            fail(o, "the message does not end with a line end");
        }
        return o;
    }

    const std::vector<Outcome>& outcomes() const { return outcomes_; }

private:
    // How long a wait may take now: Patience, less once the check's time
    // is nearly up.
    std::chrono::milliseconds patience() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        return std::max(std::chrono::milliseconds(0),
                        std::min<std::chrono::milliseconds>(Patience, left));
    }
    bool late(Outcome& o) const {
        return Clock::now() >= deadline_ &&
               !fail(o, "not run: the check's " + std::to_string(time_.count()) +
                            " s for the program were up");
    }

    // The reference of a view, rendered once: the cases come back to the
    // same views again and again.
    Reference reference(const ViewState& s, int width, int height) {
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
            fail(o, "no window: " + d.error() + "; " + said(d.stderrText()));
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
        if (window == nullptr || !window->paint(Covered) || !window->uncover()) return "";
        Image covered;
        const Image drawn =
            waitForImage(
                [&] { return d.grab(); },
                [&](const Image& frame) { return !flat(frame) || frame.pixels[0] != Covered; },
                std::min<std::chrono::milliseconds>(patience(), Redrawn), &covered)
                .value_or(covered);
        if (!drawn.empty() && countMismatches(drawn, ref) <= allowedMismatches(drawn))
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
        const Reference ref = reference(s, width, height);
        const Image framed = o.seen;  // the frame that the last wait took
        Image last, previous;
        auto changed = Clock::now();
        bool ended = false;
        // The floor takes the first frame drawn after the keys, and one that
        // the keys leave as it was only where that is the view.
        std::optional<Image> shown =
            waitForImage([&] { return d.grab(); },
                         [&](const Image& frame) {
                             if (floor_ && (framed.empty() || frame != framed)) return true;
                             return countMismatches(frame, ref) <= allowedMismatches(frame);
                         },
                         patience(), &last,
                         [&] {
                             if (last != previous) {
                                 previous = last;
                                 changed = Clock::now();
                             }
                             if (Clock::now() - changed > Settle) return false;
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
            const std::optional<int> status = d.waitExit(std::chrono::milliseconds(0));
            o.output = d.stderrText();
            detail = "the program ended" +
                     (status ? " with status " + std::to_string(*status) : std::string()) + "; " +
                     said(o.output);
        } else if (last.empty()) {
            detail = "the window could not be read: " + d.error();
        } else if (last.width != width || last.height != height) {
            detail = "the frame is " + std::to_string(last.width) + "x" +
                     std::to_string(last.height) + " instead of " + std::to_string(width) + "x" +
                     std::to_string(height);
        } else if (before && !framed.empty() && last == framed && !same(*before, s) &&
                   !(detail = unmoved(d, ref, *before, s, width, height)).empty()) {
        } else if (flat(last) && !flat(ref.drawn)) {
            const Rgb c = last.pixels.front();
            detail = std::string("the window is blank (all ") +
                     (c == Rgb{255, 255, 255} ? "white"
                      : c == Rgb{0, 0, 0}     ? "black"
                                              : "one colour") +
                     ")";
        } else if (const std::optional<std::string> seen =
                       recognise(last, s, before.value_or(s), width, height)) {
            detail = *seen;
            // Before any key, a wrong distance and a wrong cube look alike.
            if (same(s, ViewState()) && seen->find(", ") == std::string::npos &&
                seen->find("radius") != std::string::npos)
                detail += ", or a cube of the wrong size";
        } else {
            detail = std::to_string(countMismatches(last, ref)) +
                     " pixels differ from the reference (at most " +
                     std::to_string(allowedMismatches(last)) +
                     " allowed), as no one mistake in a key, the camera or the aspect "
                     "explains: the report (--report DIR) shows the frame beside the reference";
        }
        return fail(o, where.empty() ? detail : where + ": " + detail);
    }

    void report(Outcome o) {
        if (o.passed)
            std::printf("PASS %s%s\n", o.name.c_str(),
                        o.detail.empty() ? "" : (" (" + o.detail + ")").c_str());
        else
            std::printf("FAIL %s: %s\n", o.name.c_str(), o.detail.c_str());
        std::fflush(stdout);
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

std::string escapeHtml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// DIR/index.html with the summary on top, then each case: its line, and its
// expected frame, the frame seen and their difference side by side, as PNG
// files beside the page.
bool writeReport(const std::string& dir, const std::string& program,
                 const std::vector<Outcome>& outcomes, int passed, int failed) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    std::string html =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>check: " +
        escapeHtml(program) +
        "</title>\n<style>\n"
        "body { font: 15px/1.4 system-ui, sans-serif; margin: 1rem; }\n"
        ".pass { color: #060; } .fail { color: #a00; }\n"
        "section { margin: 1rem 0; padding-top: .5rem; border-top: 1px solid #ccc; }\n"
        "figure { display: inline-block; margin: 0 1rem 0 0; vertical-align: top; }\n"
        "img { max-width: 300px; border: 1px solid #999; image-rendering: pixelated; }\n"
        "pre { background: #f4f4f4; padding: .5rem; white-space: pre-wrap; }\n"
        "</style>\n</head>\n<body>\n<h1>check: " +
        escapeHtml(program) + "</h1>\n<p><strong>" + std::to_string(passed) + " passed, " +
        std::to_string(failed) + " failed</strong></p>\n<ul>\n";
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        html += "<li><a class=\"" + std::string(o.passed ? "pass" : "fail") + "\" href=\"#case" +
                std::to_string(i + 1) + "\">" + (o.passed ? "PASS " : "FAIL ") +
                escapeHtml(o.name) + "</a></li>\n";
    }
    html += "</ul>\n";
    bool ok = true;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        const std::string id = "case" + std::to_string(i + 1);
        html += "<section id=\"" + id + "\">\n<h2 class=\"" + (o.passed ? "pass" : "fail") + "\">" +
                (o.passed ? "PASS " : "FAIL ") + escapeHtml(o.name) + "</h2>\n";
        if (!o.detail.empty()) html += "<p>" + escapeHtml(o.detail) + "</p>\n";
        const std::pair<const char*, const Image*> pictures[] = {
            {"expected", &o.expected}, {"seen", &o.seen}, {"difference", &o.diff}};
        for (const auto& [label, image] : pictures) {
            if (image->empty()) continue;
            const std::string file = id + "-" + label + ".png";
            ok = writePng(*image, std::filesystem::path(dir) / file) && ok;
            html += "<figure><img src=\"" + file + "\" alt=\"" + label + "\"><figcaption>" + label +
                    (std::strcmp(label, "difference") == 0 ? " (in red: pixels off the reference)"
                                                           : "") +
                    "</figcaption></figure>\n";
        }
        if (!o.output.empty())
            html += "<p>The program wrote:</p>\n<pre>" + escapeHtml(o.output) + "</pre>\n";
        html += "</section>\n";
    }
    html += "</body>\n</html>\n";
    return writeFile(dir + "/index.html", html) && ok;
}

// The report's files: index.html and the case pictures.
bool reportFile(const std::string& name) {
    if (name == "index.html") return true;
    if (name.rfind("case", 0) != 0) return false;
    for (const char* end : {"-expected.png", "-seen.png", "-difference.png"}) {
        const std::size_t n = std::strlen(end);
        if (name.size() > n && name.compare(name.size() - n, n, end) == 0) return true;
    }
    return false;
}

// The report's folder, ready before anything runs: made if need be, shown
// to be writable, and emptied of an earlier report's files (only those: it
// may be a folder that holds other things). Why not, if it cannot be.
std::string prepareReport(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "cannot make the folder: " + ec.message();
    const std::string probe = dir + "/index.html";
    if (!writeFile(probe, "")) return "cannot write " + probe;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (reportFile(name) && name != "index.html") std::filesystem::remove(entry.path(), ec);
    }
    return "";
}

int usage() {
    std::fprintf(
        stderr,
        "usage: check [--report DIR] [--no-sandbox] [--floor] [--wine-prefix DIR] PROGRAM\n");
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
    Checker checker(*checked, checked->checkTime(), floor);
    if (!checker.window(error)) {
        std::fprintf(stderr, "check: %s: %s\n", program.c_str(), error.c_str());
        return 2;
    }
    // The start-up frame is checked with the window.
    std::vector<std::function<Outcome()>> cases;
    for (const KeyCase& c : keyCases())
        if (!c.steps.empty()) cases.push_back([&checker, c] { return checker.keys(c); });
    cases.push_back([&] {
        return checker.keys(KeyCase{"SpaceRestoresTheStartUpFrame", {"oopPzRZz", " "}});
    });
    cases.push_back([&] { return checker.resize(); });
    const std::size_t longest = cases.size();
    cases.push_back([&] { return checker.otherKeys(); });
    for (const char key : {'\x1b', 'q', 'Q'})
        cases.push_back([&checker, key] { return checker.quit(key); });
    for (const ShaderCase& c : shaderCases())
        cases.push_back([&checker, c] { return checker.shaders(c); });
    // Each run waits on its program most of the time: a few at once, with
    // cores to spare for the program and its X server.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    checker.run(cases, longest, std::clamp(cores / 2, 2u, 4u));

    int passed = 0, failed = 0;
    for (const Outcome& o : checker.outcomes()) (o.passed ? passed : failed)++;
    std::printf("%d passed, %d failed\n", passed, failed);
    if (!reportDir.empty()) {
        if (writeReport(reportDir, program, checker.outcomes(), passed, failed)) {
            std::fprintf(stderr, "check: report in %s/index.html\n", reportDir.c_str());
        } else {
            std::fprintf(stderr, "check: the report could not be written to %s\n",
                         reportDir.c_str());
            return 2;
        }
    }
    return failed == 0 ? 0 : 1;
}
