// A program run in the sandbox, as the checker runs a learner's: what it can
// write, see and leave behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "process.h"
#include "sandbox.h"

namespace {

using namespace std::chrono_literals;

struct Ended {
    std::optional<int> status;
    std::string err;
};

Ended runSandboxed(const std::string& script, const Sandbox& sandbox,
                   std::vector<std::string> env = {}, const std::string& workdir = "") {
    ChildProcess child(
        sandboxed(ChildOptions{{"sh", "-c", script}, workdir, std::move(env)}, sandbox));
    EXPECT_TRUE(child.started()) << child.error();
    Ended run;
    run.status = child.waitExit(20s);
    run.err = child.stderrText();
    return run;
}

// Whether any process on the system has `word` among its arguments.
bool anyProcessWith(const std::string& word) {
    DIR* proc = opendir("/proc");
    bool found = false;
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        const std::string all = readFile(std::string("/proc/") + e->d_name + "/cmdline");
        for (std::size_t start = 0; start < all.size() && !found;) {
            const std::size_t end = std::min(all.find('\0', start), all.size());
            found = all.compare(start, end - start, word) == 0;
            start = end + 1;
        }
    }
    if (proc) closedir(proc);
    return found;
}

// Whether no process has `word` among its arguments within a few seconds:
// the kernel ends the processes of a sandbox's own process namespace after
// the sandbox has ended, not at the same instant.
bool goneSoon(const std::string& word) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (anyProcessWith(word)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sandboxProblem(), ""); }
};

TEST_F(SandboxTest, WritesOutliveItOnlyInItsWritableFolder) {
    TempDir mine, other;
    ASSERT_TRUE(mine.ok() && other.ok());
    ASSERT_TRUE(writeFile(other / "keep", "teacher's"));
    Sandbox sandbox;
    sandbox.writable = {mine.path()};
    const Ended run = runSandboxed(
        "echo x > \"$HOME/in-home\" && echo x > /tmp/in-tmp && echo x > in-mine && "
        "ls -a \"$HOME\" /tmp >&2; "
        "{ rm -f " +
            other / "keep" + "; echo x > " + other / "new" +
            "; echo x > /in-root; } 2>/dev/null; exit 0",
        sandbox, {}, mine.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(mine / "in-mine"), "x\n");
    EXPECT_EQ(readFile(other / "keep"), "teacher's");
    EXPECT_EQ(readFile(other / "new"), "");
    EXPECT_NE(access("/in-root", F_OK), 0);
    // Its /tmp was its own: another's folder there was not to be seen.
    const std::string otherName = other.path().substr(other.path().rfind('/') + 1);
    EXPECT_EQ(run.err.find(otherName), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("in-home"), std::string::npos) << run.err;
    const char* home = getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_NE(access((std::string(home) + "/in-home").c_str(), F_OK), 0);
    EXPECT_NE(access("/tmp/in-tmp", F_OK), 0);
}

TEST_F(SandboxTest, SeesOnlyTheSettingsItIsGivenAndNoNetwork) {
    setenv("ZENTIL_TEACHERS_SECRET", "42", 1);
    const Ended run = runSandboxed(
        "echo \"${ZENTIL_TEACHERS_SECRET:-none} $GIVEN $HOME\" >&2; grep -o '^ *[a-z0-9]*:' "
        "/proc/net/dev | tr -d ' :' >&2",
        {}, {"GIVEN=yes"});
    unsetenv("ZENTIL_TEACHERS_SECRET");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "none yes /tmp/home\nlo\n");
}

TEST_F(SandboxTest, HidesTheUsersHomeFolderButWhatItMayRead) {
    const char* home = getenv("HOME");
    ASSERT_NE(home, nullptr);
    Sandbox sandbox;
    const Ended run = runSandboxed(std::string("ls -A ") + home + " | wc -l >&2", sandbox);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "0\n");
}

// A flood of standard error costs a few KiB.
TEST_F(SandboxTest, KeepsItsCapOfStandardError) {
    Sandbox sandbox;
    ChildProcess child(sandboxed(
        ChildOptions{{"sh", "-c", "head -c 1000000 /dev/zero | tr '\\0' x >&2"}, "", {}}, sandbox));
    ASSERT_TRUE(child.started()) << child.error();
    ASSERT_EQ(child.waitExit(20s), 0);
    EXPECT_EQ(child.stderrText(), std::string(sandbox.limits.stderrBytes, 'x'));
    EXPECT_EQ(child.stderrDropped(), 1000000 - sandbox.limits.stderrBytes);
}

// A process that leaves the child's session and process group ends with it
// all the same: when the child ends by itself, and when it is ended.
TEST_F(SandboxTest, LeavesNothingRunning) {
    const std::string word = "98765" + std::to_string(getpid());
    const Ended ended =
        runSandboxed("setsid sh -c 'exec sleep " + word + "' & sleep 0.5; exit 3", {});
    EXPECT_EQ(ended.status, 3) << ended.err;
    EXPECT_TRUE(goneSoon(word));
    {
        ChildProcess child(sandboxed(
            ChildOptions{
                {"sh", "-c", "setsid sh -c 'exec sleep " + word + "' & sleep 600"}, "", {}},
            {}));
        ASSERT_TRUE(child.started()) << child.error();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!anyProcessWith(word) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(anyProcessWith(word));
    }
    EXPECT_TRUE(goneSoon(word));
}

}  // namespace
