#include "cases.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cube_reference.h"
#include "diagnosis.h"
#include "viewer_cases.h"
#include "waits.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame that stays wrong this long after the keys is taken as the
// program's answer; a right one is taken at once.
const std::chrono::seconds Settle(5);
// A frame that has stayed the same this long is looked at less often while
// it settles: a wrong program, or a class of them, then costs little CPU, and
// a change is still seen within a tenth of a second.
const std::chrono::milliseconds Still(250);
const std::chrono::milliseconds StillPause(90);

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

// "vshader42.glsl" from "VertexDoesNotCompile": the words of a case's name.
std::string words(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (std::isupper(static_cast<unsigned char>(c)) && !out.empty()) out += ' ';
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// What a program wrote, for a detail: its first line, quoted.
std::string said(const std::string& err) {
    if (err.empty()) return "it wrote nothing";
    return "it wrote \"" + messageLine(err, 0) + "\"" +
           (messageLine(err, 1).empty() ? "" : " and more");
}

class Checker {
public:
    explicit Checker(const CheckedProgram& program) : program_(program) {}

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
        o.name = "window \"" + std::string(ViewerTitle) + "\" " + sizeName(ViewerSize, ViewerSize);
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

    void keys(const KeyCase& c) {
        Outcome o;
        o.name = "keys";
        if (c.width != ViewerSize || c.height != ViewerSize)
            o.name = "resize " + sizeName(c.width, c.height) + ", keys";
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
        report(std::move(o));
    }

    void resize() {
        Outcome o;
        o.name = "resize to " + sizeName(WideWidth, WideHeight) + " and back";
        CheckedRun run = program_.start();
        ViewerDriver* d = open(o, run);
        const ViewState s;
        if (d && shows(o, *d, s, ViewerSize, ViewerSize, "before the resize") &&
            resized(o, *d, WideWidth, WideHeight) &&
            shows(o, *d, s, WideWidth, WideHeight, "at " + sizeName(WideWidth, WideHeight)) &&
            resized(o, *d, ViewerSize, ViewerSize))
            shows(o, *d, s, ViewerSize, ViewerSize,
                  "at " + sizeName(ViewerSize, ViewerSize) + " again");
        report(std::move(o));
    }

    // Every key without a command, each followed by one that turns the view
    // to and fro: the frame after it shows whether the first changed the view.
    void otherKeys() {
        Outcome o;
        o.name = "other keys change nothing";
        CheckedRun run = program_.start();
        ViewerDriver* d = open(o, run);
        ViewState s;
        const std::string base = "oo";
        bool ok =
            d && shows(o, *d, s, ViewerSize, ViewerSize, "before any key") && type(o, *d, base);
        applyKeys(s, base);
        ok = ok && shows(o, *d, s, ViewerSize, ViewerSize, "at " + inQuotes(base) + " before them");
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
        report(std::move(o));
    }

    void quit(char key) {
        Outcome o;
        o.name = "quit key " + inQuotes(std::string(1, key));
        CheckedRun run = program_.start();
        ViewerDriver* d = open(o, run);
        // The window is there to take the key, whatever it shows.
        if (d && type(o, *d, std::string(1, key))) {
            const std::optional<int> status = d->waitExit(Patience);
            o.output = d->stderrText();
            if (!status)
                fail(o, "still running " + std::to_string(Patience.count()) + " s after the key");
            else if (*status != 0)
                fail(o, "status " + std::to_string(*status) + " instead of 0; " + said(o.output));
        }
        report(std::move(o));
    }

    void shaders(const ShaderCase& c) {
        Outcome o;
        o.name = "shader files: " + words(c.name);
        ShaderTexts replaced;
        const std::pair<const char*, const ShaderFile&> files[] = {
            {VertexShaderFile, c.vertex}, {FragmentShaderFile, c.fragment}};
        for (const auto& [name, file] : files) {
            if (file.kind == ShaderFile::Missing) replaced[name] = std::nullopt;
            if (file.kind == ShaderFile::Text) replaced[name] = file.text;
        }
        CheckedRun run = program_.startWith(replaced);
        if (!run.viewer) {
            fail(o, "the program could not be started: " + run.viewer.error);
            report(std::move(o));
            return;
        }
        ViewerDriver& d = *run.viewer.driver;
        const std::optional<int> status = d.waitExit(Patience);
        o.output = d.stderrText();
        const std::string first = messageLine(o.output, 0);
        bool known = false;
        for (const std::string& expected : c.firstLines) known = known || first == expected;
        if (!status) {
            fail(o, "still running after " + std::to_string(Patience.count()) + " s; " +
                        said(o.output));
        } else if (*status != 1) {
            fail(o, "status " + std::to_string(*status) + " instead of 1; " + said(o.output));
        } else if (!known) {
            fail(o,
                 "the message was \"" + first + "\" instead of \"" + c.firstLines.front() + "\"");
        } else if (c.logFollows && messageLine(o.output, 1).empty()) {
            fail(o, "no info log after \"" + first + "\"");
        } else if (o.output.back() != '\n') {
            fail(o, "the message does not end with a line end");
        }
        report(std::move(o));
    }

    const std::vector<Outcome>& outcomes() const { return outcomes_; }

private:
    static bool fail(Outcome& o, const std::string& detail) {
        if (o.passed) {
            o.passed = false;
            o.detail = detail;
        }
        return false;
    }

    // The started program's window, open at the viewer's size; null after
    // a failure, which `o` then says.
    static ViewerDriver* open(Outcome& o, CheckedRun& run) {
        if (!run.viewer) {
            fail(o, "the program could not be started: " + run.viewer.error);
            return nullptr;
        }
        ViewerDriver& d = *run.viewer.driver;
        if (!d.openWindow(ViewerSize, ViewerSize, Patience)) {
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

    // Waits until the frame shows the view of `s`, or stays another frame
    // for the settling time; `where` says when, in the detail of a failure,
    // and `before` is the view before the keys, one the frame may show.
    bool shows(Outcome& o, ViewerDriver& d, const ViewState& s, int width, int height,
               const std::string& where, std::optional<ViewState> before = std::nullopt) {
        const Reference ref = renderReference(s, width, height);
        Image last, previous;
        auto changed = Clock::now();
        bool ended = false;
        std::optional<Image> shown =
            waitForImage([&] { return d.grab(); },
                         [&](const Image& frame) { return matches(frame, ref); }, Patience, &last,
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
            const std::optional<int> status = d.waitExit(std::chrono::milliseconds(0));
            o.output = d.stderrText();
            detail = "the program ended" +
                     (status ? " with status " + std::to_string(*status) : std::string()) + "; " +
                     said(o.output);
        } else if (last.empty()) {
            detail = "the window could not be read: " + d.error();
        } else {
            detail = diagnose(last, ref, s, before.value_or(s), width, height);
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
    std::vector<Outcome> outcomes_;
};

}  // namespace

bool runCases(const CheckedProgram& program, std::vector<Outcome>& outcomes, std::string& why) {
    Checker checker(program);
    if (!checker.window(why)) return false;
    // The start-up frame is checked with the window.
    for (const KeyCase& c : keyCases())
        if (!c.steps.empty()) checker.keys(c);
    checker.keys(spaceRestoresCase());
    checker.resize();
    checker.otherKeys();
    for (const char key : quitKeys()) checker.quit(key);
    for (const ShaderCase& c : shaderCases()) checker.shaders(c);
    outcomes = checker.outcomes();
    return true;
}
