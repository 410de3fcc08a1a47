// Child processes for the tests, the tools and the benchmarks: the viewer, a
// virtual X server, valgrind, a browser driver. One way to start, watch and
// end them.
#ifndef ZENTIL_HARNESS_PROCESS_H
#define ZENTIL_HARNESS_PROCESS_H

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What a run keeps beside its process for as long as the child lives (a
// group that limits it, the descriptors it is given), and what it can tell
// of the run afterwards.
class ChildHold {
public:
    virtual ~ChildHold() = default;
    // Called in the child between fork and exec: async-signal-safe calls
    // only, no memory allocated.
    virtual void enter() const noexcept {}
    // The limit the run reached, in words ("1 GiB of memory"), given how
    // the child ended; empty if none or if that cannot be told.
    virtual std::string limitReached(std::optional<int> /*status*/) const { return ""; }
};

struct ChildOptions {
    std::vector<std::string> argv;  // the program, looked up in PATH, and its arguments
    std::string workdir;            // where it starts; empty for the current folder
    std::vector<std::string> env;   // extra NAME=VALUE settings
    // Connect its standard input and output to this process (for a line
    // protocol); otherwise both are /dev/null. Standard error always goes to
    // a file, read by stderrText().
    bool pipes = false;
    // A standard descriptor (0, 1 or 2) to leave closed, as a careless
    // parent might.
    int closed = -1;
    // The most of its standard error that is kept; the rest is read,
    // counted and dropped, so that a program that floods it costs nothing.
    std::size_t stderrCap = std::size_t(-1);
    // Descriptors the child is given as 3, 4, ... in this order; `hold`
    // keeps them open.
    std::vector<int> passed = {};
    std::shared_ptr<const ChildHold> hold = {};
    // The most bytes any one file it writes may hold (RLIMIT_FSIZE, which
    // all it starts inherit); a write past it ends the child with SIGXFSZ.
    // 0 for no cap.
    std::uint64_t fileSizeCap = 0;
    // Killed when the thread that starts it ends, and so however this
    // process ends, SIGKILL included: for a server that must not outlive
    // its user.
    bool endsWithStarter = false;
};

class ChildProcess {
public:
    explicit ChildProcess(const ChildOptions& options);
    // Ends the child and everything it started, if still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Why it could not be started.
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    std::chrono::steady_clock::time_point startedAt() const { return startedAt_; }
    bool running();
    // The exit status, or 128 + the signal that ended it; nothing if it is
    // still running after the timeout.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // Sends a signal to the child's process group.
    void signal(int sig);
    // Its standard error as far as it has been read (all of it once the
    // child has ended), up to the cap.
    std::string stderrText() const;
    // The bytes of it beyond the cap.
    std::size_t stderrDropped() const;

    // With pipes: one line to its standard input, one from its standard
    // output (without the line end); false or nothing after the timeout or
    // once the child has closed its end.
    bool writeLine(const std::string& line);
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    // Resident memory in KiB and user plus system CPU time in milliseconds,
    // from /proc; -1 if they cannot be read.
    long residentKiB() const;
    double cpuMs() const;
    // Its arguments as the system holds them (/proc/PID/cmdline).
    std::vector<std::string> commandLine() const;
    // The limit its run reached (ChildHold::limitReached), once it has ended.
    std::string limitReached() const { return hold_ ? hold_->limitReached(status_) : ""; }

private:
    // First, so that it goes last: a group is removed once the child is gone.
    std::shared_ptr<const ChildHold> hold_;
    pid_t pid_ = -1;
    std::string error_;
    std::chrono::steady_clock::time_point startedAt_;
    std::optional<int> status_;
    // Standard error is read from a pipe by a thread of its own.
    void readStderr();
    int fromStderr_ = -1;
    std::size_t stderrCap_;
    std::thread stderrReader_;
    std::atomic<bool> stopReading_{false};
    mutable std::mutex stderrMutex_;
    mutable std::condition_variable stderrRead_;
    std::string stderr_;
    std::size_t dropped_ = 0;
    // The reader's waits on the pipe, numbered as they start, and the last
    // that found it empty: a wait that started before the child's last
    // write may end empty after it.
    long pollsStarted_ = 0, lastQuietPoll_ = 0;
    bool stderrEnded_ = false;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_;  // read from the child, not yet returned as a line
};

#endif
