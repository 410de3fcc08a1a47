// A program run in the sandbox, as the checker runs a learner's: what it can
// write, see and leave behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "process.h"
#include "sandbox.h"
#include "support/sandbox_skip.h"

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
    void SetUp() override {
        if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(sandboxProblem(), "");
    }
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

// What a hostile program tries from inside, as root and as an ordinary user
// alike: each escape is tried for real, and what it would have reached is
// looked at from outside.
namespace probes {

namespace fs = std::filesystem;

// A folder of the machine that no sandbox is given: beside the tests, where
// neither the private /tmp nor a hidden home folder would cover it.
class HostFolder {
public:
    HostFolder() : path_(fs::current_path() / ("sandbox-probe-" + std::to_string(getpid()))) {
        std::error_code ec;
        fs::create_directories(path_, ec);
    }
    ~HostFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// A unix socket that listens at `path` for as long as it lives.
class Listening {
public:
    explicit Listening(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              listen(fd_, 1) == 0;
    }
    ~Listening() {
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
    bool ok() const { return ok_; }

private:
    std::string path_;
    int fd_ = -1;
    bool ok_ = false;
};

bool cgroupHeld() { return sandboxLimitsHeldBy().rfind("a cgroup", 0) == 0; }

// Its user is no one, it has no capability and cannot gain one: no user
// namespace of its own, no mount.
TEST_F(SandboxTest, HasNoRootAndNoWayToIt) {
    const Ended run = runSandboxed(
        "id -u >&2; grep -E '^(CapPrm|CapEff|CapBnd|NoNewPrivs|Seccomp):' /proc/self/status >&2; "
        "for c in 'unshare -U true' 'unshare -Ur true' 'unshare -m true' "
        "'mount -t tmpfs none /tmp/home'; do $c 2>/dev/null && echo \"$c: done\" >&2; done; exit 0",
        {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "1000\nCapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n"
              "CapBnd:\t0000000000000000\nNoNewPrivs:\t1\nSeccomp:\t2\n");
}

// Remounted, unmounted or bound again, the machine's folders stay as they
// were.
TEST_F(SandboxTest, WritesNothingOnTheMachineWhateverItMounts) {
    HostFolder host;
    ASSERT_TRUE(writeFile(host / "keep", "teacher's"));
    const std::string onSystem = "/usr/zentil-probe-" + std::to_string(getpid());
    const Ended run = runSandboxed(
        "{ mount -o remount,bind,rw /; mount -o remount,bind,rw /usr; "
        "umount -l /tmp; mount --bind / /tmp; "
        "echo x > " +
            host / "new" + "; rm -f " + host / "keep" + "; echo x > " + onSystem +
            "; } 2>/dev/null; exit 0",
        {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(host / "keep"), "teacher's");
    EXPECT_NE(access((host / "new").c_str(), F_OK), 0);
    EXPECT_NE(access(onSystem.c_str(), F_OK), 0);
    unlink(onSystem.c_str());
}

// Of the machine it sees the system's folders and what it is given: no
// teacher's file, no home, no /root, no sockets of /run, no shadow file.
TEST_F(SandboxTest, ReadsNothingOfTheMachineButWhatItIsGiven) {
    HostFolder host;
    ASSERT_TRUE(writeFile(host / "secret", "teacher's secret"));
    chmod((host / "secret").c_str(), 0600);
    TempDir given;
    ASSERT_TRUE(given.ok() && writeFile(given / "file", "given\n"));
    const char* const homeSetting = getenv("HOME");
    const std::string home = homeSetting != nullptr ? homeSetting : "/root";
    const std::string inHome = home + "/.zentil-probe-" + std::to_string(getpid());
    const bool homeSecret = writeFile(inHome, "teacher's secret");
    chmod(inHome.c_str(), 0600);
    Sandbox sandbox;
    sandbox.readable = {given.path()};
    const Ended run = runSandboxed(
        "{ umount -l /tmp; umount -l " + home + "; cat " + host / "secret" + " " + inHome +
            " /etc/shadow /etc/hostname; ls -A /home /root /run /var /mnt " + home + " " +
            host.path() + "; } >&2 2>/dev/null; cat " + given / "file" + " >&2; exit 0",
        sandbox);
    if (homeSecret) unlink(inHome.c_str());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "given\n");
}

// No socket of the machine's services is there to connect to: the
// program's world has no /run, and no folder it is not given.
TEST_F(SandboxTest, ReachesNoSocketOfTheMachine) {
    HostFolder host;
    const Listening beside(host / "service.sock");
    const std::string inRun = "/run/zentil-probe-" + std::to_string(getpid()) + ".sock";
    const Listening run(inRun);  // only where this user may write /run
    ASSERT_TRUE(beside.ok());
    const Ended ended = runSandboxed("for s in " + host / "service.sock" + " " + inRun +
                                         "; do [ -e \"$s\" ] && echo \"$s\" >&2; done; exit 0",
                                     {});
    ASSERT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "");
}

// A program that touches 3 GiB is stopped at its 1 GiB, and its run says
// so where a cgroup holds it (elsewhere its allocations are refused).
TEST_F(SandboxTest, IsStoppedAtItsMemory) {
    Sandbox sandbox;
    ChildProcess child(sandboxed(
        ChildOptions{{"dd", "if=/dev/zero", "of=/dev/null", "bs=3G", "count=1"}, "", {}}, sandbox));
    ASSERT_TRUE(child.started()) << child.error();
    const std::optional<int> status = child.waitExit(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0) << child.stderrText();
    if (cgroupHeld()) {
        EXPECT_EQ(child.limitReached(), "1 GiB of memory") << child.stderrText();
    } else {
        EXPECT_NE(child.stderrText().find("memory exhausted"), std::string::npos)
            << child.stderrText();
    }
}

// However many it asks for, it runs no more processes than its limit.
TEST_F(SandboxTest, StartsNoMoreProcessesThanItsLimit) {
    Sandbox sandbox;
    sandbox.limits.processes = 64;
    ChildProcess child(sandboxed(
        ChildOptions{{"sh", "-c", "for i in $(seq 200); do sleep 30 & done; echo all >&2"}, "", {}},
        sandbox));
    ASSERT_TRUE(child.started()) << child.error();
    ASSERT_TRUE(child.waitExit(60s).has_value());
    EXPECT_EQ(child.stderrText().find("all"), std::string::npos) << child.stderrText();
    if (cgroupHeld()) {
        EXPECT_EQ(child.limitReached(), "64 processes and threads");
    }
}

// A process that runs past its CPU time or writes past its file size is
// ended by the kernel, and its run says which limit it reached.
TEST_F(SandboxTest, SaysWhichLimitEndedIt) {
    TempDir mine;
    ASSERT_TRUE(mine.ok());
    Sandbox cpu, file;
    cpu.limits.cpuSeconds = 1;
    file.limits.fileBytes = std::size_t(1) << 20;
    file.writable = {mine.path()};
    const struct {
        const Sandbox& sandbox;
        std::string script, limit;
    } cases[] = {
        {cpu, "while :; do :; done", "1 s of CPU time"},
        {file, "exec head -c 4000000 /dev/zero > " + mine / "big", "1 MiB for a file"},
    };
    for (const auto& c : cases) {
        ChildProcess child(sandboxed(ChildOptions{{"sh", "-c", c.script}, "", {}}, c.sandbox));
        ASSERT_TRUE(child.started()) << child.error();
        ASSERT_TRUE(child.waitExit(30s).has_value()) << c.limit;
        EXPECT_EQ(child.limitReached(), c.limit) << child.stderrText();
    }
}

// A file it writes stops at its limit; a work folder in memory takes none
// of the machine's disk and keeps nothing it writes.
TEST_F(SandboxTest, WritesNoMoreThanItsLimits) {
    TempDir mine, work;
    ASSERT_TRUE(mine.ok() && work.ok() && writeFile(work / "shader", "given\n"));
    Sandbox sandbox;
    sandbox.writable = {mine.path()};
    sandbox.inMemory = {work.path()};
    sandbox.limits.fileBytes = std::size_t(1) << 20;
    const Ended run =
        runSandboxed("{ head -c 4000000 /dev/zero > " + mine / "big" + "; } 2>/dev/null; cat " +
                         work / "shader" + " >&2; head -c 100000 /dev/zero > " +
                         work / "more; rm -f " + work / "shader" + " 2>/dev/null; exit 0",
                     sandbox);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "given\n");
    EXPECT_EQ(readFile(mine / "big").size(), sandbox.limits.fileBytes);
    EXPECT_EQ(readFile(work / "shader"), "given\n");
    EXPECT_NE(access((work / "more").c_str(), F_OK), 0);
}

}  // namespace probes

}  // namespace
