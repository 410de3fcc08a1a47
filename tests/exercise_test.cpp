// Exercise files as a teacher writes them: the shipped ones read as they
// are meant (the colour cube's as the viewer's own cases, one list of them),
// and each kind of wrong line refused with its line number and what was
// expected there.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exercise.h"
#include "files.h"
#include "key_text.h"
#include "viewer_cases.h"

namespace {

// Checks exercise text through parseExercise, which returns an Exercise or nothing and puts the
// reason in a string the caller passes in. Tests that look inside a result assert that it is there
// first and stream that reason if it is not. Real files come from EXERCISES_DIR through this
// helper; the other texts are built in place. Refusals run as one parameterised suite, which sets
// a WrongLine into an otherwise complete text and compares the whole message. Key notation and the
// unlinkable shader text are also checked directly, through parseKeys, keyText and
// unlinkableFragmentFor.
std::optional<Exercise> shipped(const std::string& name, std::string& error) {
    return parseExercise(readFile(std::string(EXERCISES_DIR) + "/" + name), error);
}

// Without --against the colour cube's file is held to the CPU reference:
// it must list the viewer's cases exactly, in their order.
TEST(ShippedExercises, TheColourCubeIsTheViewersOwnCases) {
    std::string error;
    const std::optional<Exercise> e = shipped("colorcube", error);
    // ASSERT leaves the test at once, which matters because the lines below dereference the
    // optional, and that is undefined when it is empty.
    ASSERT_TRUE(e) << error;
    const Exercise own = colourCubeExercise();
    // EXPECT, not ASSERT, so that a file with a line too many or too few still goes on to the
    // loop, which shows where the two lists part.
    EXPECT_EQ(e->cases.size(), own.cases.size());
    // The shorter list sets the bound, since the size check above does not stop the test and
    // indexing past either end would be undefined.
    for (std::size_t i = 0; i < std::min(e->cases.size(), own.cases.size()); ++i)
        EXPECT_TRUE(e->cases[i] == own.cases[i]) << "steps line " << i + 1;
    // Both sides are optionals: they are equal when neither is set, and when both are set their
    // contents are compared.
    EXPECT_TRUE(e->unchanged == own.unchanged);
    EXPECT_TRUE(e->failures == own.failures);
    EXPECT_EQ(e->quitKeys, quitKeys());
    // The checks above tell which part differs; this one is the real requirement. Equality takes
    // in the tolerance but not the limits, as ReadsTheTolerance and ReadsTheLimitsATeacherMaySet
    // show, so a limit line in the shipped file would not fail here.
    EXPECT_TRUE(*e == own);
}

TEST(ShippedExercises, TheLitCubeIsAnimatedAndStoppedBySpaceAndZero) {
    std::string error;
    const std::optional<Exercise> e = shipped("lit-cube", error);
    ASSERT_TRUE(e) << error;
    EXPECT_EQ(e->title, "Lit Cube");
    // Two keys, a space and a zero, in one string.
    EXPECT_EQ(e->stopKeys, " 0");
    EXPECT_EQ(e->vertexShader, "lit-cube-vertex.glsl");
    // Three keys: escape, q and Q. The hexadecimal escape ends before the q because q is not a
    // hexadecimal digit; a letter from a to f in that place would be drawn into the number.
    EXPECT_EQ(e->quitKeys, "\x1bqQ");
    ASSERT_TRUE(e->unchanged);
    // find_first_of looks for any one of the seven characters in the set (space, s, S, 0, escape,
    // q, Q), so npos means that the list holds none of them. The 7 in the size check below is this
    // same count, and must change with it.
    EXPECT_EQ(e->unchanged->list().find_first_of(" sS0\x1bqQ"), std::string::npos);
    // Every other character, the { written {{.
    EXPECT_EQ(e->unchanged->list().size(), 126u - 7u + 1u);
    // The list is in the files' own key notation, not raw characters, so a single { takes two
    // places between z and |.
    EXPECT_NE(e->unchanged->list().find("z{{|"), std::string::npos);
    // Calling back() on an empty vector is undefined, so an empty list has to end the test here.
    ASSERT_FALSE(e->cases.empty());
    // A resize is a step with empty keys and a width and height, so the last steps line must end
    // in a resize to 300x500.
    EXPECT_TRUE(e->cases.back().back() == (ExerciseStep{"", 300, 500}));
}

// Every statement once, with comments, escapes and a carriage return.
TEST(ExerciseFile, ReadsEveryStatement) {
    // The backslashes are doubled so that the parser, not the C++ compiler, decodes the escapes:
    // the file text holds the four characters \x1b, and the parser turns them into one. The # in
    // "a#b" stands inside quotes and must be kept, while the one after the title starts a comment.
    // Only the size line ends in a carriage return, which must not become part of the height.
    const std::string text =
        "# a comment\n"
        "title \"My \\\"Cube\\\"\"   # after a statement\n"
        "size 640x480\r\n"
        "shaders v.glsl f.glsl\n"
        "stop \"p\"\n"
        "\n"
        "steps \"a#b\" resize 100x200 \"\\x1b\\t\"\n"
        "unchanged \"xy\" after \"a\" shown by \"l\" \"r\"\n"
        "quit \"q\" status 3\n"
        "fail vertex=missing fragment=not-linking\n"
        "fail fragment=empty\n"
        "fail vertex=not-compiling status only  # its own words\n";
    std::string error;
    const std::optional<Exercise> e = parseExercise(text, error);
    ASSERT_TRUE(e) << error;
    EXPECT_EQ(e->title, "My \"Cube\"");
    EXPECT_EQ(e->width, 640);
    EXPECT_EQ(e->height, 480);
    EXPECT_EQ(e->fragmentShader, "f.glsl");
    EXPECT_TRUE(e->animated());
    // The single steps line gives one case, however many steps it holds; the ASSERTs on both sizes
    // guard the indexing below.
    ASSERT_EQ(e->cases.size(), 1u);
    ASSERT_EQ(e->cases[0].size(), 3u);
    EXPECT_EQ(e->cases[0][0].keys, "a#b");
    EXPECT_TRUE(e->cases[0][1] == (ExerciseStep{"", 100, 200}));
    EXPECT_EQ(e->cases[0][2].keys, "\x1b\t");
    ASSERT_TRUE(e->unchanged);
    // Without "all but", the list is the quoted keys just as they were written.
    EXPECT_EQ(e->unchanged->list(), "xy");
    EXPECT_EQ(e->quitStatus, 3);
    ASSERT_EQ(e->failures.size(), 3u);
    // The vertex file's fault comes first and the fragment file's second, whatever the line names.
    EXPECT_TRUE(e->failures[0] == (FailureCase{ShaderBreak::Missing, ShaderBreak::NotLinking}));
    // The fail line names only the fragment file. The vertex file stays as ShaderBreak::Own and is
    // left out of the name.
    EXPECT_EQ(failureName(e->failures[1]), "fragment empty");
    EXPECT_FALSE(e->failures[1].statusOnly);
    // The third member is statusOnly. It is left out in the first comparison above, where it takes
    // its default, and set here by the words "status only".
    EXPECT_TRUE(e->failures[2] == (FailureCase{ShaderBreak::NotCompiling, ShaderBreak::Own, true}));
    EXPECT_EQ(failureName(e->failures[2]), "vertex not-compiling, status only");
}

// Keys as the snapshot tool reads them: {NAME} a named key, by its X name
// or a friendlier one, {{ a {, and every statement that types keys takes
// them; "all but" leaves out a { written {{.
TEST(ExerciseFile, ReadsNamedKeys) {
    // Read from the left, the text splits into a, {Left}, {{, {F12}, {Page_Up}, {Enter} and }. The
    // run of three braces is the hard part: the first two make one literal { and the third opens
    // {F12}. A } outside a name stands for itself and needs no doubling.
    std::string why;
    const std::optional<std::vector<Key>> keys = parseKeys("a{Left}{{{F12}{Page_Up}{Enter}}", why);
    ASSERT_TRUE(keys) << why;
    // A Key is either a character with an empty name, or code 0 with a name. Names are kept as
    // they were typed, so Enter stays Enter here.
    const std::vector<Key> expected = {{'a', ""},      {0, "Left"},  {'{', ""}, {0, "F12"},
                                       {0, "Page_Up"}, {0, "Enter"}, {'}', ""}};
    EXPECT_TRUE(*keys == expected);
    std::string written;
    // Writing the keys back one by one must give the text that was read, which holds only if
    // keyText doubles the { again and leaves the } single.
    for (const Key& k : *keys) written += keyText(k);
    EXPECT_EQ(written, "a{Left}{{{F12}{Page_Up}{Enter}}");
    // The friendlier name is turned into X's own only by this call, which is why the round trip
    // above gives {Enter} and not {Return}.
    EXPECT_EQ(xKeyName("Enter"), "Return");

    // Here stop, steps, all three key lists of unchanged, and quit each hold a named key or a
    // doubled brace, so a statement that read its keys in some other way would be refused or
    // misread.
    const std::string text =
        "title \"T\"\nsize 64x64\nstop \"{F1}\"\nsteps \"{Left}\" \"{{\"\n"
        "unchanged all but \"{{q\" after \"{Home}\" shown by \"{Up}\" \"{Down}\"\n"
        "quit \"{Escape}q\" status 0\n";
    std::string error;
    const std::optional<Exercise> e = parseExercise(text, error);
    ASSERT_TRUE(e) << error;
    // Steps and quit keys stay in the written notation inside an Exercise: this is the six
    // characters {Left}, not a decoded key.
    EXPECT_EQ(e->cases[0][0].keys, "{Left}");
    EXPECT_EQ(e->quitKeys, "{Escape}q");
    ASSERT_TRUE(e->unchanged);
    // "all but" with {{q leaves out two keys, { and q, not three. As the list is in written
    // notation, a { that had been kept would show up as {{, so finding no { at all proves that it
    // is gone.
    const std::string list = e->unchanged->list();
    EXPECT_EQ(list.find('{'), std::string::npos) << list;
    EXPECT_EQ(list.find('q'), std::string::npos) << list;
    // The characters on both sides of { in ASCII order are still there and now adjacent. The lit
    // cube's list, which keeps the brace, has z{{| in this place.
    EXPECT_NE(list.find("z|}~"), std::string::npos) << list;
}

// The unlinkable fragment file in the GLSL version of the program's other
// file, whatever comes before its #version line; the shipped text where it
// has none or an old one.
// Mouse steps, each read into its kind, button and points, and named in
// PASS and FAIL lines as it was written (the left button unsaid).
TEST(ExerciseFile, ReadsMouseSteps) {
    using Kind = MouseStep::Kind;
    // The numbers after the kind are the button (1 left, 2 middle, 3 right), the point, a drag's
    // end point and a menu's entry; those that a kind does not use stay 0. Left may go unsaid for
    // a click or a drag, but a menu names its button even then, as "menu left 0,99 1" shows.
    // Coordinates of 99 are the last ones inside the 100x100 window used below.
    const struct {
        const char* written;
        MouseStep step;
        const char* name;
    } cases[] = {
        {"click 0,0", {Kind::Click, 1, 0, 0, 0, 0, 0}, "click 0,0"},
        {"click 99,9 right", {Kind::Click, 3, 99, 9, 0, 0, 0}, "click 99,9 right"},
        {"click 5,6 middle", {Kind::Click, 2, 5, 6, 0, 0, 0}, "click 5,6 middle"},
        {"drag 1,2 99,0", {Kind::Drag, 1, 1, 2, 99, 0, 0}, "drag 1,2 99,0"},
        {"menu right 10,20 3", {Kind::Menu, 3, 10, 20, 0, 0, 3}, "menu right 10,20 3"},
        {"menu left 0,99 1", {Kind::Menu, 1, 0, 99, 0, 0, 1}, "menu left 0,99 1"},
        {"menu middle 4,4 99", {Kind::Menu, 2, 4, 4, 0, 0, 99}, "menu middle 4,4 99"},
    };
    // Each mouse step is set between two key steps. If the parser took a word too many or too few
    // for it, the count of three or the final "b" would be wrong.
    for (const auto& c : cases) {
        std::string error;
        const std::optional<Exercise> e = parseExercise(
            std::string("title \"T\"\nsize 100x100\nsteps \"a\" ") + c.written + " \"b\"\n", error);
        ASSERT_TRUE(e) << c.written << ": " << error;
        ASSERT_EQ(e->cases.at(0).size(), 3u) << c.written;
        const ExerciseStep& step = e->cases[0][1];
        EXPECT_TRUE(step.mouse == c.step) << c.written;
        // The kinds of step exclude one another: a mouse step has neither keys nor a size, so code
        // that tells steps apart by those members does not take it for typing or a resize.
        EXPECT_TRUE(step.keys.empty() && step.width == 0) << c.written;
        EXPECT_EQ(stepName(step), c.name);
        EXPECT_EQ(e->cases[0][2].keys, "b") << c.written;
    }
    // A point is held to the window as the steps before it sized it.
    std::string error;
    // The point 299,199 is the last pixel of the 300x200 window and lies outside the 100x100 one,
    // so it passes only if the resize before it counts. The steps line also comes before title and
    // size, so statements may stand in any order.
    EXPECT_TRUE(
        parseExercise("steps resize 300x200 click 299,199\ntitle \"T\"\nsize 100x100\n", error))
        << error;
}

TEST(ShaderTexts, TheUnlinkableFileKeepsTheOtherFilesVersion) {
    // Each pair is the other file's text and the version line that must open the result. Spaces,
    // carriage returns and a trailing comment are tidied away, so "#  version 330   core  // now"
    // gives "#version 330 core". Nothing is taken over when code stands before the directive, when
    // the number is malformed as in 33a, or when the directive sits in a comment that is not
    // closed.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"attribute vec4 v;\n", ""},
        {"#version 120\nattribute vec4 v;\n", "#version 120\n"},
        {"#version 100\n", "#version 100\n"},
        {"// mine\n/* a\n b */  #version 130\nin vec4 v;\n", "#version 130\n"},
        {"#  version 330   core  // now\n", "#version 330 core\n"},
        {"\r\n#version 460 compatibility\r\n", "#version 460 compatibility\n"},
        {"#version 300 es\n", "#version 300 es\n"},
        {"int x;\n#version 330\n", ""},
        {"#version 33a\n", ""},
        {"/* never closed #version 330\n", ""},
    };
    for (const auto& [other, version] : cases) {
        const std::string text = unlinkableFragmentFor(other);
        EXPECT_EQ(text.substr(0, version.size()), version) << other;
        // The search starts behind the expected prefix, so a second #version fails the test; with
        // an empty prefix, so does any at all.
        EXPECT_EQ(text.find("#version", version.size()), std::string::npos) << other;
        // For these versions UnlinkableFragmentText follows the version line unchanged, and the
        // comparison below is exact. A new row with another old version has to be added to this
        // condition too, or it falls through to the checks for later ones.
        const bool old =
            version.empty() || version == "#version 120\n" || version == "#version 100\n";
        if (old) {
            EXPECT_EQ(text, version + UnlinkableFragmentText) << other;
            continue;
        }
        // From 1.30 on: no gl_FragColor (core has none), and a link error of
        // its own, not an unwritten varying's.
        EXPECT_EQ(text.find("gl_FragColor"), std::string::npos) << other;
        // A call to a function that is declared but not defined compiles and then fails at
        // linking, the stage at which this file is meant to fail. The ES row is not held to this
        // declaration.
        if (version.find(" es") == std::string::npos) {
            EXPECT_NE(text.find("void unwritten();"), std::string::npos) << other;
        }
    }
    // brokenShaderText must pass the other file's text on: with false, which picks the fragment
    // file here, its result is the same as a direct call with that text.
    EXPECT_EQ(brokenShaderText(ShaderBreak::NotLinking, false, "#version 330 core\n"),
              unlinkableFragmentFor("#version 330 core\n"));
}

struct WrongLine {
    const char* name;
    std::string line;  // put after a right title and size, on line 3
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WrongLine. Without it a failure would print the struct as raw bytes.
void PrintTo(const WrongLine& c, std::ostream* os) { *os << c.name; }

// Empty on purpose: it only ties the parameter type to the TEST_P and the instantiation below,
// which both refer to it by name.
class WrongLines : public ::testing::TestWithParam<WrongLine> {};

// The share of pixels that may differ, read exactly in millionths: the
// tests' own 0.05 % unless given, and a file with another compares frames
// otherwise (so a copy of the colour cube's with one is not its own cases).
TEST(ExerciseFile, ReadsTheTolerance) {
    // Complete without a tolerance line, so it parses by itself to show the default, and each case
    // below appends just one line to it.
    const std::string start = "title \"T\"\nsize 200x100\nsteps \"a\"\n";
    std::string error;
    const std::optional<Exercise> none = parseExercise(start, error);
    ASSERT_TRUE(none) << error;
    // 512 * 512 is 262144 pixels; at 500 millionths that is 131.072, and the fraction is dropped.
    EXPECT_EQ(none->allowedMismatches(512, 512), 131);  // 512 * 512 / 2000, as the tests allow
    // One percent is 10000 millionths, so 0.05% is 500, and 0.0001%, with the four decimals
    // allowed, is the smallest step of 1. Zeros in front and behind change nothing: 007.1000% is
    // 71000.
    const std::pair<const char*, long> cases[] = {
        {"0.05%", 500},  {"0.01%", 100}, {"0%", 0},         {"1%", 10000},
        {"2.5%", 25000}, {"0.0001%", 1}, {"100%", 1000000}, {"007.1000%", 71000},
    };
    for (const auto& [value, ppm] : cases) {
        const std::optional<Exercise> e =
            parseExercise(start + "tolerance " + value + "  # tight\n", error);
        ASSERT_TRUE(e) << value << ": " << error;
        EXPECT_EQ(e->mismatchPpm, ppm) << value;
        // Of 20000 pixels, 500 millionths allow 10, and 1 millionth allows 0.02, cut to none. At
        // 100% the product before the division is 20,000,000,000, more than 32 bits hold, so the
        // multiplication needs a 64-bit type.
        EXPECT_EQ(e->allowedMismatches(200, 100), 20000 * ppm / 1000000) << value;
        // Writing 0.05% out is the same as leaving the line out; each other share makes the
        // exercises unequal, though their steps are the same.
        EXPECT_EQ(*e == *none, ppm == 500) << value;
    }
}

// The limits a teacher may set, each read as given; none set leaves the
// checker's own, and the cases compare the same whatever the limits.
TEST(ExerciseFile, ReadsTheLimitsATeacherMaySet) {
    const std::string start = "title \"T\"\nsize 10x10\nsteps \"a\"\n";
    std::string error;
    const std::optional<Exercise> none = parseExercise(start, error);
    ASSERT_TRUE(none) << error;
    // The limits are optionals. Empty means that the teacher set none, which is different from a
    // limit of zero, a value the parser refuses for time.
    EXPECT_FALSE(none->limits.checkTime);
    EXPECT_FALSE(none->limits.memoryBytes);
    const std::optional<Exercise> both =
        parseExercise(start + "limit time 90\nlimit memory 2G  # a large scene\n", error);
    ASSERT_TRUE(both) << error;
    // Comparing an optional with a plain value is false when it is empty, so no separate check
    // that it is set is needed.
    EXPECT_EQ(both->limits.checkTime, std::chrono::seconds(90));
    // G counts in units of 2 to the 30th bytes and M in units of 2 to the 20th. The cast comes
    // before the shift because 2 << 30 does not fit in a 32-bit int.
    EXPECT_EQ(both->limits.memoryBytes, std::size_t(2) << 30);
    EXPECT_TRUE(*both == *none);
    // The smallest values accepted, 64M and 1 second, this time with memory before time;
    // LimitOfNothing and its neighbours below cover what lies outside the range.
    const std::optional<Exercise> least =
        parseExercise(start + "limit memory 64M\nlimit time 1\n", error);
    ASSERT_TRUE(least) << error;
    EXPECT_EQ(least->limits.memoryBytes, std::size_t(64) << 20);
    EXPECT_EQ(least->limits.checkTime, std::chrono::seconds(1));
}

TEST_P(WrongLines, AreRefusedWithTheLineAndWhatWasExpected) {
    std::string error;
    const std::string text = "title \"T\"\nsize 10x10\n" + GetParam().line + "\nsteps \"a\"\n";
    EXPECT_FALSE(parseExercise(text, error));
    // The message is compared whole, so a change to the parser's wording, even to the list of
    // statements or steps it quotes, has to be made in the table below as well.
    EXPECT_EQ(error, GetParam().error);
}

// Many rows sit just past a limit: 901 seconds, status 256, menu entry 100, a fifth decimal.
// Points count from 0, so 10,3 is outside a 10x10 window, and 3,5 would fit there but not after a
// resize to 20x5. In the unchanged rows an empty string is accepted after "after" but refused
// after "shown by". The lambda at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    ExerciseFile, WrongLines,
    ::testing::Values(
        WrongLine{
            "UnknownStatement", "step \"a\"",
            "3: expected a statement (title \"TITLE\", size WxH, shaders VERTEX FRAGMENT, "
            "stop \"KEYS\", steps STEP..., unchanged [all but] \"KEYS\" after \"KEYS\" "
            "shown by \"KEY\" \"KEY\", quit \"KEYS\" status N, fail vertex=HOW "
            "fragment=HOW [status only], limit time SECONDS, limit memory SIZE, tolerance P%), not "
            "\"step\""},
        WrongLine{"LimitOfNothing", "limit", "3: expected time SECONDS or memory SIZE after limit"},
        WrongLine{"LimitUnknown", "limit speed 3",
                  "3: expected time SECONDS or memory SIZE after limit"},
        WrongLine{"TimeZero", "limit time 0",
                  "3: expected the check's time in seconds, from 1 to 900, after limit time"},
        WrongLine{"TimePastTheMost", "limit time 901",
                  "3: expected the check's time in seconds, from 1 to 900, after limit time"},
        WrongLine{"TimeNotANumber", "limit time 12s",
                  "3: expected the check's time in seconds, from 1 to 900, after limit time"},
        WrongLine{"TimeSigned", "limit time +12",
                  "3: expected the check's time in seconds, from 1 to 900, after limit time"},
        WrongLine{"TimeQuoted", "limit time \"12\"",
                  "3: expected the check's time in seconds, from 1 to 900, after limit time"},
        WrongLine{"TimeTwice", "limit time 12\nlimit time 13",
                  "4: expected one limit time line only"},
        WrongLine{"TimeAndMore", "limit time 12 13", "3: expected the end of the line, not \"13\""},
        WrongLine{"MemoryTooLarge", "limit memory 1T",
                  "3: expected a run's memory from 64M to 64G, such as 512M or 2G, after limit "
                  "memory"},
        WrongLine{"MemoryTooSmall", "limit memory 32M",
                  "3: expected a run's memory from 64M to 64G, such as 512M or 2G, after limit "
                  "memory"},
        WrongLine{"StringLeftOpen", "steps \"ab",
                  "3: expected a closing \" for the string that starts at column 7"},
        WrongLine{"WrongEscape", "steps \"\\q\"",
                  "3: expected one of \\\\ \\\" \\n \\t \\r \\xHH, not \\q"},
        WrongLine{"ShortHexEscape", "stop \"\\x1\"",
                  "3: expected two hexadecimal digits after \\x"},
        WrongLine{"KeysUnquoted", "steps r",
                  "3: expected a step: keys in double quotes, resize WxH, click X,Y "
                  "[right|middle], drag X0,Y0 X1,Y1 or menu BUTTON X,Y N, not \"r\""},
        WrongLine{"ClickWithoutPoint", "steps click",
                  "3: expected a point as X,Y in window pixels after click, not nothing"},
        WrongLine{"ClickPointWithSpace", "steps click 3, 4",
                  "3: expected a point as X,Y in window pixels after click, not \"3,\""},
        WrongLine{"ClickPointNegative", "steps click -1,4",
                  "3: expected a point as X,Y in window pixels after click, not \"-1,4\""},
        WrongLine{"ClickPointQuoted", "steps click \"1,4\"",
                  "3: expected a point as X,Y in window pixels after click, not a string"},
        WrongLine{"ClickButtonUnknown", "steps click 1,4 rihgt",
                  "3: expected a step: keys in double quotes, resize WxH, click X,Y "
                  "[right|middle], drag X0,Y0 X1,Y1 or menu BUTTON X,Y N, not \"rihgt\""},
        WrongLine{"ClickOutsideTheWindow", "steps \"a\" click 10,3",
                  "3: expected points inside the 10x10 window (0,0 to 9,9), not 10,3 in click "
                  "10,3"},
        WrongLine{"ClickOutsideAfterAResize", "steps resize 20x5 click 3,5",
                  "3: expected points inside the 20x5 window (0,0 to 19,4), not 3,5 in click 3,5"},
        WrongLine{"DragWithoutItsEnd", "steps drag 1,2",
                  "3: expected the start and the end as X0,Y0 X1,Y1 in window pixels after drag, "
                  "not nothing"},
        WrongLine{"DragEndNotAPoint", "steps drag 1,2 \"a\"",
                  "3: expected the start and the end as X0,Y0 X1,Y1 in window pixels after drag, "
                  "not a string"},
        WrongLine{"DragEndOutside", "steps drag 1,2 3,40",
                  "3: expected points inside the 10x10 window (0,0 to 9,9), not 3,40 in drag 1,2 "
                  "3,40"},
        WrongLine{"MenuWithoutButton", "steps menu 1,2 3",
                  "3: expected the button the menu is attached to after menu (left, middle or "
                  "right), not \"1,2\""},
        WrongLine{"MenuWithoutPoint", "steps menu right 3",
                  "3: expected a point as X,Y in window pixels after the button, not \"3\""},
        WrongLine{"MenuWithoutEntry", "steps menu right 1,2",
                  "3: expected the entry's number after the point, from 1 (the first) to 99, not "
                  "nothing"},
        WrongLine{"MenuEntryZero", "steps menu right 1,2 0",
                  "3: expected the entry's number after the point, from 1 (the first) to 99, not "
                  "\"0\""},
        WrongLine{"MenuEntrySigned", "steps menu right 1,2 +2",
                  "3: expected the entry's number after the point, from 1 (the first) to 99, not "
                  "\"+2\""},
        WrongLine{"MenuEntryPastTheMost", "steps menu right 1,2 100",
                  "3: expected the entry's number after the point, from 1 (the first) to 99, not "
                  "\"100\""},
        WrongLine{"ResizeWithoutSize", "steps resize 0x10",
                  "3: expected a size as WIDTHxHEIGHT after resize, not \"0x10\""},
        WrongLine{"NoSteps", "steps # none", "3: expected at least one step after steps"},
        WrongLine{"SecondTitle", "title \"U\"", "3: expected one title line only"},
        WrongLine{"ShaderInAFolder", "shaders a/v.glsl f.glsl",
                  "3: expected the two shader files' names, the vertex shader's then the fragment "
                  "shader's, as they lie beside the program (no folder)"},
        WrongLine{"QuitWithoutStatus", "quit \"q\"", "3: expected \"status\" after it"},
        WrongLine{"QuitStatusOutOfRange", "quit \"q\" status 256",
                  "3: expected the exit status, from 0 to 255, after status"},
        WrongLine{"UnchangedWithoutToggles", "unchanged all but \"q\" after \"\"",
                  "3: expected \"shown\" after it"},
        WrongLine{"UnchangedToggleEmpty", "unchanged \"x\" after \"\" shown by \"\" \"o\"",
                  "3: expected keys, not an empty string, after shown by"},
        WrongLine{"VertexCannotFailToLink", "fail vertex=not-linking",
                  "3: expected for the vertex file: missing, not-compiling, empty or own, not "
                  "\"not-linking\""},
        WrongLine{"FailNamesNoFile", "fail",
                  "3: expected vertex=HOW or fragment=HOW after fail (a file broken)"},
        WrongLine{"FailTwiceTheSameFile", "fail vertex=empty vertex=missing",
                  "3: expected vertex=HOW or fragment=HOW, each once, then status only if the "
                  "message may be the learner's own, not \"vertex=missing\""},
        WrongLine{"StatusOnlyCutShort", "fail fragment=empty status",
                  "3: expected \"only\" after it"},
        WrongLine{"StatusOnlyThenMore", "fail fragment=empty status only vertex=empty",
                  "3: expected the end of the line, not \"vertex=empty\""},
        WrongLine{"StatusOnlyOfNoFile", "fail status only",
                  "3: expected vertex=HOW or fragment=HOW after fail (a file broken)"},
        WrongLine{"OnlyWithoutStatus", "fail fragment=empty only",
                  "3: expected vertex=HOW or fragment=HOW, each once, then status only if the "
                  "message may be the learner's own, not \"only\""},
        WrongLine{"TrailingWord", "stop \"p\" now", "3: expected the end of the line, not \"now\""},
        WrongLine{"ToleranceWithoutPercent", "tolerance 5",
                  "3: expected the share of the pixels that may differ, from 0% to 100% with at "
                  "most four decimals (such as 0.01%), after tolerance"},
        WrongLine{"ToleranceOfNothing", "tolerance",
                  "3: expected the share of the pixels that may differ, from 0% to 100% with at "
                  "most four decimals (such as 0.01%), after tolerance"},
        WrongLine{"TolerancePastAll", "tolerance 100.0001%",
                  "3: expected the share of the pixels that may differ, from 0% to 100% with at "
                  "most four decimals (such as 0.01%), after tolerance"},
        WrongLine{"ToleranceTooFine", "tolerance 0.00001%",
                  "3: expected the share of the pixels that may differ, from 0% to 100% with at "
                  "most four decimals (such as 0.01%), after tolerance"},
        WrongLine{"ToleranceNegative", "tolerance -1%",
                  "3: expected the share of the pixels that may differ, from 0% to 100% with at "
                  "most four decimals (such as 0.01%), after tolerance"},
        WrongLine{"ToleranceHalfNumber", "tolerance 1.%",
                  "3: expected the share of the pixels that may differ, from 0% to 100% with at "
                  "most four decimals (such as 0.01%), after tolerance"},
        WrongLine{"ToleranceQuoted", "tolerance \"1%\"",
                  "3: expected the share of the pixels that may differ, from 0% to 100% with at "
                  "most four decimals (such as 0.01%), after tolerance"},
        WrongLine{"ToleranceTwice", "tolerance 1%\ntolerance 2%",
                  "4: expected one tolerance line only"},
        WrongLine{"ToleranceAndMore", "tolerance 1% 2%",
                  "3: expected the end of the line, not \"2%\""},
        WrongLine{"KeyNoKeyboardTypes", "steps \"o\" \"a\\x00\"",
                  "3: expected keys a keyboard types (codes 1 to 27 and 32 to 126, {NAME} for a "
                  "named key), not \"\\x00\", in \"a\\x00\""},
        WrongLine{"QuitKeyNoKeyboardTypes", "quit \"\\x1c\" status 0",
                  "3: expected keys a keyboard types (codes 1 to 27 and 32 to 126, {NAME} for a "
                  "named key), not \"\\x1c\", in \"\\x1c\""},
        WrongLine{"StopKeyBeyondAscii", "stop \"\\xe9\"",
                  "3: expected keys a keyboard types (codes 1 to 27 and 32 to 126, {NAME} for a "
                  "named key), not \"\\xe9\", in \"\\xe9\""},
        WrongLine{"KeyNameUnknown", "steps \"o\" \"a{Lef}\"",
                  "3: expected a key's name such as {Left} or {F1}: no key is named Lef, in "
                  "\"a{Lef}\""},
        WrongLine{"BraceAlone", "steps \"{\"",
                  "3: expected a key's name and } after the { at character 1 ({{ for a {), in "
                  "\"{\""},
        WrongLine{"BraceEmpty", "stop \"a{}\"",
                  "3: expected a key's name and } after the { at character 2 ({{ for a {), in "
                  "\"a{}\""},
        WrongLine{"QuitKeyUnknown", "quit \"q{Quit}\" status 0",
                  "3: expected a key's name such as {Left} or {F1}: no key is named Quit, in "
                  "\"q{Quit}\""},
        WrongLine{"ToggleKeyUnknown", "unchanged \"x\" after \"\" shown by \"{Up}\" \"{Dow}\"",
                  "3: expected a key's name such as {Left} or {F1}: no key is named Dow, in "
                  "\"{Dow}\""}),
    [](const ::testing::TestParamInfo<WrongLine>& info) { return std::string(info.param.name); });

// These messages carry no line number, since a statement that is absent has no line to point to.
TEST(ExerciseFile, AMissingStatementIsNamed) {
    // The first three texts each leave out one required statement. The last has all three, and its
    // empty string is accepted as a step, but its fail line needs shader files to break, so
    // shaders becomes required.
    const std::pair<std::string, std::string> cases[] = {
        {"size 1x1\nsteps \"a\"\n", "no title line: expected title \"TITLE\", the window's title"},
        {"title \"T\"\nsteps \"a\"\n",
         "no size line: expected size WxH, the window's size as it opens"},
        {"title \"T\"\nsize 1x1\n", "no steps line: expected at least one, steps STEP..."},
        {"title \"T\"\nsize 1x1\nsteps \"\"\nfail vertex=empty\n",
         "no shaders line for the fail lines: expected shaders VERTEX FRAGMENT"},
    };
    for (const auto& [text, expected] : cases) {
        // Declared inside the loop so that a message from the case before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(parseExercise(text, error)) << text;
        EXPECT_EQ(error, expected) << text;
    }
}

}  // namespace
