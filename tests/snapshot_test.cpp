// The snapshot tool on a window of no program of this project, and on the
// lit cube: the window's own size or the one asked for, named keys and
// Shift, the title it needs, and its refusals.
#include <gtest/gtest.h>

#include <string>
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
        {"--frame", "1"},       {"--size", "0x200"}, {"--size", "320"},   {"--size", "320x-2"},
        {"--size", "5000x200"}, {"--size", "320x"},  {"--keys", "{Left"}, {"--keys", "{}"}};
    for (const std::vector<std::string>& options : cases) {
        const SnapshotRun run = runSnapshot(options, KeyWindow320x200);
        EXPECT_EQ(run.status, 1) << options.front() << " " << options.back();
        EXPECT_NE(run.err.find("usage: snapshot"), std::string::npos) << run.err;
        EXPECT_FALSE(run.picture);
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
