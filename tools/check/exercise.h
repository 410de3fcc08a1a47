// An exercise as a teacher writes it down for the checker: the window, the
// steps of keys and resizes whose frames are compared, the keys that must
// change nothing, the quit keys, the shader files and the ways of breaking
// them, and the keys that stop an animated program. Read from a small text
// file, one statement a line (docs/check.md shows one whole).
#ifndef ZENTIL_TOOLS_CHECK_EXERCISE_H
#define ZENTIL_TOOLS_CHECK_EXERCISE_H

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Keys are held as the file writes them: characters, {NAME} for a named
// key, {{ for a { (parseKeys in key_text.h reads them).

// The mouse as a user moves it, at window pixels from the top-left corner
// (as GLUT's mouse and motion callbacks report them): a click, a drag from
// (x, y) to (toX, toY) with the button held, or a menu's entry picked.
struct MouseStep {
    enum class Kind { None, Click, Drag, Menu };
    Kind kind = Kind::None;
    int button = 1;  // by X's numbers: 1 left, 2 middle, 3 right
    int x = 0, y = 0, toX = 0, toY = 0;
    int entry = 0;  // a menu's, 1 the first
    bool operator==(const MouseStep& o) const {
        return kind == o.kind && button == o.button && x == o.x && y == o.y && toX == o.toX &&
               toY == o.toY && entry == o.entry;
    }
};

// One step of a case: keys typed at once, the window resized, or the mouse.
struct ExerciseStep {
    ExerciseStep() = default;
    ExerciseStep(std::string k, int w, int h) : keys(std::move(k)), width(w), height(h) {}
    explicit ExerciseStep(const MouseStep& m) : mouse(m) {}
    std::string keys;
    int width = 0, height = 0;  // a resize when width > 0
    MouseStep mouse;
    bool operator==(const ExerciseStep& o) const {
        return keys == o.keys && width == o.width && height == o.height && mouse == o.mouse;
    }
};

// How a failure case gives a shader file to the program.
enum class ShaderBreak { Own, Missing, NotCompiling, NotLinking, Empty };

struct FailureCase {
    ShaderBreak vertex = ShaderBreak::Own;
    ShaderBreak fragment = ShaderBreak::Own;
    // Only the exit status must be the reference's (fail ... status only):
    // the message may be the learner's own.
    bool statusOnly = false;
    bool operator==(const FailureCase& o) const {
        return vertex == o.vertex && fragment == o.fragment && statusOnly == o.statusOnly;
    }
};

// Keys that must change nothing, each followed by one of two keys that undo
// each other, in turn, so that a change the key made shows in the frame.
struct UnchangedKeys {
    bool allBut = false;  // every character from 1 to 126 but `keys`
    std::string keys;
    std::string before;  // typed first
    // Each alone first, then t1, t0, t1... after the keys.
    std::array<std::string, 2> toggles;
    bool operator==(const UnchangedKeys& o) const {
        return allBut == o.allBut && keys == o.keys && before == o.before && toggles == o.toggles;
    }
    // The keys themselves, in order, written as the file writes keys ({{
    // for a {).
    std::string list() const;
};

// What a teacher may set of the checker's limits (limits.h); the rest, its
// waits among them, are the checker's own.
struct ExerciseLimits {
    std::optional<std::chrono::seconds> checkTime;  // limit time SECONDS
    std::optional<std::size_t> memoryBytes;         // limit memory SIZE
    bool operator==(const ExerciseLimits& o) const {
        return checkTime == o.checkTime && memoryBytes == o.memoryBytes;
    }
};

struct Exercise {
    std::string title;
    int width = 0, height = 0;
    std::string vertexShader, fragmentShader;
    // Typed at the start of every case before any frame is compared: an
    // animated program is stopped by them, each frame then held still.
    std::string stopKeys;
    std::vector<std::vector<ExerciseStep>> cases;
    std::optional<UnchangedKeys> unchanged;
    std::string quitKeys;
    int quitStatus = 0;
    std::vector<FailureCase> failures;
    ExerciseLimits limits;
    // The share of a frame's pixels that may differ from the expected one,
    // in millionths (tolerance P%); the tests' own 0.05 % unless given.
    long mismatchPpm = DefaultMismatchPpm;
    static constexpr long DefaultMismatchPpm = 500;

    // The line of each statement in its file (0 where there is none), for
    // a slip found once the teacher's program runs the cases.
    struct Lines {
        int title = 0, size = 0, shaders = 0, stop = 0, unchanged = 0, quit = 0;
        std::vector<int> cases, failures;
    } lines;

    bool animated() const { return !stopKeys.empty(); }
    // The pixels of `width` x `height` that may differ.
    long allowedMismatches(int width, int height) const {
        return long(width) * height * mismatchPpm / 1000000;
    }
    // The same program and cases, compared alike, whatever the limits.
    bool operator==(const Exercise& o) const;
};

// The exercise in `text`; nothing, with "LINE: what was expected" in
// `error`, at the first wrong line or at a statement missing.
std::optional<Exercise> parseExercise(const std::string& text, std::string& error);

// The colour cube's own cases (harness/reference/viewer_cases), as an
// exercise: exercises/colorcube must be this, which its CPU reference holds
// to without a program of the teacher's.
Exercise colourCubeExercise();

// The failure case that gives the files of the colour cube's case `c`.
struct ShaderCase;
FailureCase failureCaseOf(const ShaderCase& c);

// The text a failure case writes for a broken file, for a program whose
// other shader file is `otherShader` (its GLSL version kept).
std::string brokenShaderText(ShaderBreak how, bool vertex, const std::string& otherShader);

// Keys as a case shows them: in double quotes, with C escapes for what does
// not print (as an exercise file writes them).
std::string inQuotes(const std::string& keys);
// What a step or a failure case is called in PASS and FAIL lines.
std::string stepName(const ExerciseStep& step);
std::string failureName(const FailureCase& c);

#endif
