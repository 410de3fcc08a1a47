// The snapshot tool on a window of no program of this project, on the
// viewer and on the lit cube: the window's own size or the one asked for,
// named keys and Shift, a frame of one colour, the title it needs, and its
// refusals, each naming its cause and quoting the program.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "snapshot_run.h"

namespace {

const std::vector<std::string> KeyWindow320x200{KEY_WINDOW_PATH, "320", "200", "Key Window"};
const std::vector<std::string> Titled{"--title", "Key Window"};

// The key window's left half after `keys` keys, and its right half.
Rgb leftAfter(int keys) { return Rgb{std::uint8_t(0x20 + 8 * keys), 0x40, 0x80}; }
const Rgb White{255, 255, 255};

TEST(Snapshot, KeepsTheWindowsOwnSize) {
    const SnapshotRun run = runSnapshot(Titled, KeyWindow320x200);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.picture) << run.err;
    EXPECT_EQ(run.picture->width, 320);
    EXPECT_EQ(run.picture->height, 200);
    EXPECT_EQ(run.picture->at(159, 199), leftAfter(0));
    EXPECT_EQ(run.picture->at(160, 0), White);
}

TEST(Snapshot, GivesTheWindowTheSizeAskedFor) {
    std::vector<std::string> options = Titled;
    options.insert(options.end(), {"--size", "300x240"});
    const SnapshotRun run = runSnapshot(options, KeyWindow320x200);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.picture) << run.err;
    EXPECT_EQ(run.picture->width, 300);
    EXPECT_EQ(run.picture->height, 240);
    // Drawn at that size by the program, not cut or padded.
    EXPECT_EQ(run.picture->at(149, 239), leftAfter(0));
    EXPECT_EQ(run.picture->at(150, 239), White);
}

// Characters, named keys, Shift for upper case and for {, and {{.
TEST(Snapshot, TypesCharactersAndNamedKeys) {
    std::vector<std::string> options = Titled;
    options.insert(options.end(), {"--keys", "r{Left}S{Escape}{{{F1}{Enter}"});
    const SnapshotRun run = runSnapshot(options, KeyWindow320x200);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("r\nLeft\ns shift\nEscape\nbracketleft shift\nF1\nReturn\nq\n"),
              std::string::npos)
        << run.err;
    ASSERT_TRUE(run.picture) << run.err;
    EXPECT_EQ(run.picture->at(0, 0), leftAfter(7));
}

// A window whose colour steps six times, 50 ms apart, and then stays: the
// frame saved is the last, with or without keys typed on the way, not one
// that two grabs in a row happened to find within a step.
TEST(Snapshot, WaitsUntilAMovingWindowStops) {
    const std::vector<std::string> stepping{KEY_WINDOW_PATH, "320", "200", "Key Window", "6", "50"};
    const std::vector<std::string> typed{"", "rr"};
    for (const std::string& keys : typed) {
        std::vector<std::string> options = Titled;
        if (!keys.empty()) options.insert(options.end(), {"--keys", keys});
        const SnapshotRun run = runSnapshot(options, stepping);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(run.picture) << run.err;
        EXPECT_EQ(run.picture->at(0, 0), leftAfter(6 + int(keys.size()))) << "keys: " << keys;
    }
}

// --beside: the frame before the keys on the left, the one after them on
// the right, white between; keys that change nothing (a modifier alone,
// which the key window ignores) give the same frame twice.
TEST(Snapshot, BesideShowsTheFramesBeforeAndAfterTheKeys) {
    const std::pair<std::string, int> cases[] = {{"rr", 2}, {"{Shift_L}", 0}};
    for (const auto& [keys, changes] : cases) {
        std::vector<std::string> options = Titled;
        options.insert(options.end(), {"--keys", keys, "--beside"});
        const SnapshotRun run = runSnapshot(options, KeyWindow320x200);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(run.picture) << run.err;
        const Image& both = *run.picture;
        ASSERT_GT(both.width, 640) << keys;
        EXPECT_EQ(both.height, 200);
        const int after = both.width - 320;  // where the frame after the keys starts
        for (const int y : {0, 199}) {
            EXPECT_EQ(both.at(0, y), leftAfter(0)) << keys;
            EXPECT_EQ(both.at(319, y), White) << keys;
            EXPECT_EQ(both.at(after, y), leftAfter(changes)) << keys;
            EXPECT_EQ(both.at(after + 159, y), leftAfter(changes)) << keys;
            EXPECT_EQ(both.at(after + 160, y), White) << keys;
        }
        for (int x = 320; x < after; ++x) EXPECT_EQ(both.at(x, 100), White) << x;
    }
    // Without keys there is no frame after them.
    const SnapshotRun alone = runSnapshot({"--title", "Key Window", "--beside"}, KeyWindow320x200);
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find("snapshot: --beside needs --keys\nusage: snapshot"), std::string::npos)
        << alone.err;
    EXPECT_FALSE(alone.picture);
}

// The window of a program not of this project has no title to wait for:
// snapshot says so before it starts anything.
TEST(Snapshot, AsksForTheTitleOfAnyOtherProgram) {
    const SnapshotRun run = runSnapshot({}, KeyWindow320x200);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--title TITLE"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Key Window"), std::string::npos) << run.err;
    EXPECT_FALSE(run.picture);
}

TEST(Snapshot, RefusesBadArgumentsWithItsUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frame", "1"},     {"--size", "0x200"},    {"--size", "320"},
        {"--size", "320x-2"}, {"--size", "5000x200"}, {"--size", "320x"},
        {"--keys", "{Left"},  {"--keys", "{}"},       {"--keys", "r\u00e9"}};
    for (const std::vector<std::string>& options : cases) {
        const SnapshotRun run = runSnapshot(options, KeyWindow320x200);
        EXPECT_EQ(run.status, 1) << options.front() << " " << options.back();
        EXPECT_NE(run.err.find("usage: snapshot"), std::string::npos) << run.err;
        EXPECT_FALSE(run.picture);
    }
    // A character no key of the display types is named as it was written.
    const SnapshotRun accent = runSnapshot({"--keys", "r\u00e9"}, KeyWindow320x200);
    EXPECT_NE(accent.err.find(": \u00e9 is not one of them"), std::string::npos) << accent.err;
}

// A window of one colour is a frame like any other: the key window at 1 x 1
// is its white half alone, and the viewer after r r (the cube beyond the far
// plane) is its white clear colour alone.
TEST(Snapshot, SavesAFrameOfOneColour) {
    std::vector<std::string> options = Titled;
    options.insert(options.end(), {"--size", "1x1"});
    const SnapshotRun tiny = runSnapshot(options, KeyWindow320x200);
    ASSERT_EQ(tiny.status, 0) << tiny.err;
    ASSERT_TRUE(tiny.picture) << tiny.err;
    EXPECT_EQ(tiny.picture->width, 1);
    EXPECT_EQ(tiny.picture->at(0, 0), White);

    const SnapshotRun far = runSnapshot({"--keys", "rr"}, {builtViewer().path}, builtViewer().dir);
    ASSERT_EQ(far.status, 0) << far.err;
    ASSERT_TRUE(far.picture) << far.err;
    EXPECT_EQ(far.picture->width, ViewerSize);
    EXPECT_EQ(far.picture->pixels, std::vector<Rgb>(far.picture->pixels.size(), White));
}

// No frame: each refusal says why, and what the program wrote, or that it
// wrote nothing.
struct Refusal {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> command;
    std::vector<std::string> says;
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

class SnapshotRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SnapshotRefusal, NamesItsCauseAndQuotesTheProgram) {
    const Refusal& refusal = GetParam();
    const SnapshotRun run = runSnapshot(refusal.options, refusal.command);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.picture);
    EXPECT_NE(run.err.find("snapshot: no frame could be saved to "), std::string::npos) << run.err;
    for (const std::string& line : refusal.says)
        EXPECT_NE(run.err.find(line), std::string::npos) << "not said: " << line << "\n" << run.err;
}

const std::vector<std::string> BlankWindow{KEY_WINDOW_PATH, "320", "200", "Key Window", "blank"};
const char* const Silent = "the program was still running; it wrote nothing on its standard error";

INSTANTIATE_TEST_SUITE_P(
    Snapshot, SnapshotRefusal,
    ::testing::Values(
        Refusal{"EndedFirst",
                Titled,
                // Started wrong, the key window ends at once with its usage (a
                // program built here, which runs under the build's emulator too).
                {KEY_WINDOW_PATH},
                {"the program ended before it drew",
                 "the program ended with status 1; it wrote:\nusage: key_window WIDTH"}},
        Refusal{"WrongTitle",
                {"--title", "Key Windw"},
                KeyWindow320x200,
                {"no \"Key Windw\" window appeared; the windows that did: \"Key Window\"; give its "
                 "title with --title",
                 Silent}},
        Refusal{"NeverDrew",
                Titled,
                BlankWindow,
                {"the window showed nothing drawn by the program within 30 s", Silent}},
        Refusal{"KeysChangedNothing",
                {"--title", "Key Window", "--keys", "{Shift_L}"},
                KeyWindow320x200,
                {"the keys changed nothing in the picture within 5 s", Silent}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The viewer without its shaders opens its window and ends at once: whichever
// step of finding, measuring and placing the window it ends in, the reason
// is the same, with its message.
TEST(Snapshot, AProgramThatEndsAtStartHasOneReason) {
    TempDir empty;
    ASSERT_TRUE(empty.ok());
    for (int run = 0; run < 5; ++run) {
        const SnapshotRun ended = runSnapshot({}, {builtViewer().path}, empty.path());
        EXPECT_EQ(ended.status, 1);
        EXPECT_NE(ended.err.find("the program ended before it drew\nsnapshot: the program ended "
                                 "with status 1; it wrote:\nFailed to read vshader42.glsl\n"),
                  std::string::npos)
            << ended.err;
    }
}

TEST(Snapshot, UnknownKeyNameFailsSayingWhich) {
    std::vector<std::string> options = Titled;
    options.insert(options.end(), {"--keys", "{NoSuchKey}"});
    const SnapshotRun run = runSnapshot(options, KeyWindow320x200);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no key is named NoSuchKey"), std::string::npos) << run.err;
}

// The lit cube by its own title, turned back twice from 0 with Shift+s: the
// frame of 330 degrees, not the 30 of two lower-case s.
TEST(Snapshot, LitCubeAfterShiftedKeys) {
    const SnapshotRun run = runSnapshot({"--keys", " 0SS"}, {LIT_CUBE_PATH}, LIT_CUBE_DIR);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.picture) << run.err;
    EXPECT_EQ(run.picture->width, ViewerSize);
    EXPECT_EQ(run.picture->height, ViewerSize);
    EXPECT_TRUE(showsLitCube(*run.picture, 330));
    EXPECT_FALSE(showsLitCube(*run.picture, 30));
}

}  // namespace
