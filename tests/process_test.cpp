// Child processes as every backend starts them: what the child gets, and
// what a child that goes away does to the process that started it.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "process.h"
#include "stopping.h"

// In a child between fork and exec, allocating can deadlock on a lock that
// another thread of the parent held at the fork. Every fork of this program
// marks its child, and an allocation there ends it with status 99, which the
// tests below would see instead of the program's own.
namespace {
bool forkedChild = false;
void markChild() { forkedChild = true; }
const bool atForkSet = pthread_atfork(nullptr, nullptr, markChild) == 0;
}  // namespace

void* operator new(std::size_t size) {
    if (forkedChild) _exit(99);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;

// The child's standard error once it has ended.
struct Ended {
    std::optional<int> status;
    std::string err;
};

Ended runShell(const std::string& script, std::vector<std::string> env = {}) {
    ChildProcess child(ChildOptions{{"sh", "-c", script}, "", std::move(env)});
    EXPECT_TRUE(child.started()) << child.error();
    Ended run;
    run.status = child.waitExit(10s);
    run.err = child.stderrText();
    return run;
}

// A stop ends what was started through its process group: the child leads
// one from the moment it is registered, before it has run a line of its own
// (here it never makes one itself), so that a stop coming at once finds it.
TEST(ForkRegistered, TheChildLeadsItsOwnGroupAtOnce) {
    const pid_t pid = forkRegistered();
    if (pid == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    const bool ownGroup = getpgid(pid) == pid;
    EXPECT_TRUE(ownGroup);
    kill(ownGroup ? -pid : pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    forgetGroup(pid);
}

TEST(ChildProcess, GetsItsSettingsOverTheInheritedOnes) {
    ASSERT_TRUE(atForkSet);
    setenv("ZENTIL_PROCESS_TEST", "inherited", 1);
    const Ended run = runShell("echo \"$ZENTIL_PROCESS_TEST $ZENTIL_OTHER\" >&2",
                               {"ZENTIL_PROCESS_TEST=set", "ZENTIL_OTHER=too"});
    unsetenv("ZENTIL_PROCESS_TEST");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "set too\n");
}

TEST(ChildProcess, HasOnlyItsThreeStandardStreamsOpen) {
    // A descriptor of this process without close-on-exec, as a library or
    // the test runner may leave one.
    const int inherited = dup(STDERR_FILENO);
    ASSERT_GE(inherited, 3);
    ChildProcess child(ChildOptions{{"sleep", "30"}, "", {}});
    ASSERT_TRUE(child.started()) << child.error();
    // Until it runs sleep, the child is a copy of this process, and sleep
    // opens files of its own for a moment while it starts; a descriptor it
    // was given stays open for good.
    const std::string fds = "/proc/" + std::to_string(child.pid()) + "/fd";
    auto openNow = [&] {
        std::vector<std::string> open;
        for (const auto& entry : std::filesystem::directory_iterator(fds))
            open.push_back(entry.path().filename().string());
        std::sort(open.begin(), open.end());
        return open;
    };
    const std::vector<std::string> streams{"0", "1", "2"};
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    std::vector<std::string> open = openNow();
    while ((child.commandLine() != std::vector<std::string>{"sleep", "30"} || open != streams) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        open = openNow();
    }
    close(inherited);
    EXPECT_EQ(open, streams);
}

TEST(ChildProcess, WritingToAChildThatEndedFailsWithoutASignal) {
    ChildProcess child(ChildOptions{{"true"}, "", {}, true});
    ASSERT_TRUE(child.started()) << child.error();
    ASSERT_EQ(child.waitExit(10s), 0);
    // The pipe is broken once the child has gone: each write fails, and
    // this process goes on (a SIGPIPE would end it with status 141).
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(child.writeLine("hello"));
    EXPECT_FALSE(child.readLine(100ms));
}

TEST(ChildProcess, MissingProgramIsNotStarted) {
    ChildProcess child(ChildOptions{{"zentil-no-such-program"}, "", {}});
    EXPECT_FALSE(child.started());
    EXPECT_NE(child.error().find("zentil-no-such-program"), std::string::npos) << child.error();
}

// A flood of standard error is kept up to the cap and the rest counted,
// while the child runs on; a child's last line, written as it ends, is
// there once it has ended.
TEST(ChildProcess, KeepsStandardErrorUpToItsCap) {
    ChildOptions options{
        {"sh", "-c", "head -c 3000000 /dev/zero | tr '\\0' x >&2; echo last >&2"}, "", {}};
    options.stderrCap = 1000;
    ChildProcess flood(options);
    ASSERT_TRUE(flood.started()) << flood.error();
    ASSERT_EQ(flood.waitExit(20s), 0);
    EXPECT_EQ(flood.stderrText(), std::string(1000, 'x'));
    EXPECT_EQ(flood.stderrDropped(), 3000000u - 1000u + 5u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(runShell("echo a >&2; echo last >&2").err, "a\nlast\n");
}

TEST(ChildProcess, ExitStatusAndSignal) {
    EXPECT_EQ(runShell("exit 3").status, 3);
    EXPECT_EQ(runShell("kill -TERM $$").status, 128 + 15);
}

// A file written past the cap ends the child, and what it starts, even
// where this process ignores SIGXFSZ (and the child would inherit that).
TEST(ChildProcess, FileSizeCapEndsTheWriter) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string file = dir / "out";
    const std::string write = "head -c 3000000 /dev/zero > " + file;
    struct sigaction ignore {
    }, was{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &was), 0);
    for (const std::uint64_t cap : {std::uint64_t(0), std::uint64_t(1000000)}) {
        ChildOptions options{{"sh", "-c", write + "; exit $?"}, "", {}};
        options.fileSizeCap = cap;
        ChildProcess child(options);
        const std::optional<int> status = child.waitExit(20s);
        EXPECT_EQ(status, cap == 0 ? 0 : 128 + SIGXFSZ) << cap;
        EXPECT_EQ(std::filesystem::file_size(file), cap == 0 ? 3000000u : cap) << cap;
    }
    sigaction(SIGXFSZ, &was, nullptr);
}

// A checker ignores SIGPIPE (its X connections may be closed under it); the
// programs it starts do not: a writer whose reader has gone ends by it.
TEST(ChildProcess, ABrokenPipeEndsItWhateverThisProcessDoes) {
    struct sigaction ignore {
    }, was{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &was), 0);
    ChildProcess child(ChildOptions{
        {"sh", "-c", "(yes 2>/dev/null; echo $? >&2) | head -c 1 >/dev/null"}, "", {}});
    EXPECT_EQ(child.waitExit(20s), 0);
    EXPECT_EQ(child.stderrText(), std::to_string(128 + SIGPIPE) + "\n");
    sigaction(SIGPIPE, &was, nullptr);
}

}  // namespace
