// The copy of files not ours: regular files and folders alone, whatever
// else a learner's folder holds, and no link followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> named(const std::vector<LeftOut>& leftOut) {
    std::vector<std::string> out;
    out.reserve(leftOut.size());
    for (const LeftOut& l : leftOut) out.push_back(l.path + ": " + l.what);
    return out;
}

TEST(CopyRegularFiles, CopiesFilesAndFoldersAndNamesEverythingElse) {
    TempDir from, to, outside;
    ASSERT_TRUE(from.ok() && to.ok() && outside.ok());
    ASSERT_TRUE(writeFile(outside / "secret", "secret"));
    ASSERT_TRUE(writeFile(from / "a.txt", "a"));
    ASSERT_TRUE(writeFile(from / "run.sh", "#!/bin/sh\n"));
    ASSERT_EQ(chmod((from / "run.sh").c_str(), 0755), 0);
    fs::create_directories(from / "sub/deeper");
    ASSERT_TRUE(writeFile(from / "sub/deeper/b.txt", "b"));
    ASSERT_EQ(symlink((outside / "secret").c_str(), (from / "link").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (from / "sub/folder-link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (from / "sub/dangling").c_str()), 0);
    // Opening a pipe to read it waits for a writer: it must not be opened.
    ASSERT_EQ(mkfifo((from / "pipe").c_str(), 0644), 0);

    std::vector<LeftOut> leftOut;
    EXPECT_EQ(copyRegularFiles(from.path(), to / "copy", RegularCopy(), leftOut), "");
    EXPECT_EQ(named(leftOut),
              (std::vector<std::string>{"link: a symbolic link", "pipe: a named pipe",
                                        "sub/dangling: a symbolic link",
                                        "sub/folder-link: a symbolic link"}));
    EXPECT_EQ(readFile(to / "copy/a.txt"), "a");
    EXPECT_EQ(readFile(to / "copy/sub/deeper/b.txt"), "b");
    EXPECT_TRUE(fs::symlink_status(to / "copy/run.sh").type() == fs::file_type::regular);
    EXPECT_EQ(access((to / "copy/run.sh").c_str(), X_OK), 0);
    for (const char* gone : {"link", "pipe", "sub/dangling", "sub/folder-link"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(to / (std::string("copy/") + gone)))) << gone;
}

// The program's files beside it: the top level alone, the names asked for,
// and a file already there (a link of the build's among them) left as it is.
TEST(CopyRegularFiles, TakesTheNamesAskedForAndLeavesWhatIsThere) {
    TempDir from, to, outside;
    ASSERT_TRUE(from.ok() && to.ok() && outside.ok());
    ASSERT_TRUE(writeFile(outside / "secret", "secret"));
    for (const char* name : {"v.glsl", "f.glsl", "other"})
        ASSERT_TRUE(writeFile(from / name, std::string("learner's ") + name));
    fs::create_directories(from / "sub");
    ASSERT_TRUE(writeFile(from / "sub/v.glsl", "below"));
    ASSERT_EQ(symlink((outside / "secret").c_str(), (to / "f.glsl").c_str()), 0);

    RegularCopy how;
    how.recursive = false;
    how.skipExisting = true;
    how.only = {"v.glsl", "f.glsl", "sub"};
    std::vector<LeftOut> leftOut;
    EXPECT_EQ(copyRegularFiles(from.path(), to.path(), how, leftOut), "");
    EXPECT_TRUE(leftOut.empty());
    EXPECT_EQ(readFile(to / "v.glsl"), "learner's v.glsl");
    EXPECT_FALSE(fs::exists(to / "other"));
    EXPECT_FALSE(fs::exists(to / "sub"));
    EXPECT_EQ(fs::read_symlink(to / "f.glsl"), outside / "secret");
    EXPECT_EQ(readFile(outside / "secret"), "secret");  // not written through the link

    // Without skipExisting the link is replaced, not written through.
    how.skipExisting = false;
    EXPECT_EQ(copyRegularFiles(from.path(), to.path(), how, leftOut), "");
    EXPECT_EQ(readFile(to / "f.glsl"), "learner's f.glsl");
    EXPECT_TRUE(fs::symlink_status(to / "f.glsl").type() == fs::file_type::regular);
    EXPECT_EQ(readFile(outside / "secret"), "secret");

    EXPECT_NE(copyRegularFiles(from / "missing", to.path(), how, leftOut), "");
}

}  // namespace
