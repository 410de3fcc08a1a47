#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "files.h"
#include "stopping.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program as execve needs it: a path, found in PATH if it names none.
std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// This process's environment with the settings added, each replacing any of
// the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& s : settings) replaced = replaced || s.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options)
    : hold_(options.hold), stderrCap_(options.stderrCap) {
    if (options.argv.empty()) {
        error_ = "no program to start";
        return;
    }
    // Everything the child needs is made here: between fork and exec only
    // calls that are safe in a copy of a multi-threaded process are made,
    // and no memory is allocated.
    const std::string program = findProgram(options.argv.front());
    if (program.empty()) {
        error_ = "no program " + options.argv.front() + " to run";
        return;
    }
    std::vector<std::string> args = options.argv;
    std::vector<std::string> env = environmentWith(options.env);
    const std::vector<char*> argv = pointers(args);
    const std::vector<char*> envp = pointers(env);
    const char* const workdir = options.workdir.empty() ? nullptr : options.workdir.c_str();
    const rlimit fileSizeCap = {rlim_t(options.fileSizeCap), rlim_t(options.fileSizeCap)};

    int errPipe[2] = {-1, -1};
    const bool errPiped = pipe2(errPipe, O_CLOEXEC) == 0;
    const int err = errPipe[1];
    fromStderr_ = errPipe[0];
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    const bool piped = !options.pipes || (pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0);
    if (errPiped && null >= 0 && piped) {
        startedAt_ = Clock::now();
        const pid_t starter = getpid();
        pid_ = forkRegistered();
        if (pid_ == 0) {
            // A starter that ended before the request sends no signal: the
            // child ends at once instead.
            if (options.endsWithStarter &&
                (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != starter))
                _exit(127);
            // Its own process group, so that ending it ends what it started
            // too (wine's server, a browser's helpers).
            setpgid(0, 0);
            // Whatever this process holds back (a checker that takes its
            // stop signals on a thread of its own), the child gets them.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            // And a broken pipe ends it, as it ends a program started from a
            // shell, whatever this process does with one.
            ::signal(SIGPIPE, SIG_DFL);
            if (workdir != nullptr && chdir(workdir) != 0) _exit(126);
            // Ended at the cap, whatever this process does with SIGXFSZ.
            if (options.fileSizeCap > 0 && (::signal(SIGXFSZ, SIG_DFL) == SIG_ERR ||
                                            setrlimit(RLIMIT_FSIZE, &fileSizeCap) != 0))
                _exit(126);
            dup2(options.pipes ? in[0] : null, STDIN_FILENO);
            dup2(options.pipes ? out[1] : null, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            if (options.closed >= 0) close(options.closed);
            if (options.hold) options.hold->enter();
            // The descriptors it is given, first out of the way of their
            // places (one may hold another's number), then at 3, 4, ...
            const int given = int(options.passed.size());
            int moved[8];
            if (given > 8) _exit(126);
            for (int i = 0; i < given; ++i)
                if ((moved[i] = fcntl(options.passed[std::size_t(i)], F_DUPFD_CLOEXEC, 3 + given)) <
                    0)
                    _exit(126);
            for (int i = 0; i < given; ++i)
                if (dup2(moved[i], 3 + i) < 0) _exit(126);
            // Only the three streams and those: nothing else this process
            // holds open leaks into the child, whoever opened it.
            close_range(unsigned(3 + given), ~0U, 0);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (pid_ < 0) error_ = "cannot fork to start " + options.argv.front();
    } else {
        error_ = "cannot make the files and pipes to start " + options.argv.front();
    }
    for (int fd : {err, null, in[0], out[1]})
        if (fd >= 0) close(fd);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (pid_ < 0) {
        if (toChild_ >= 0) close(toChild_);
        if (fromChild_ >= 0) close(fromChild_);
        toChild_ = fromChild_ = -1;
    }
    if (pid_ > 0) {
        stderrReader_ = std::thread([this] { readStderr(); });
    } else if (fromStderr_ >= 0) {
        close(fromStderr_);
        fromStderr_ = -1;
    }
}

void ChildProcess::readStderr() {
    char buffer[65536];
    // Once the child has gone, what is left in the pipe is read; a process
    // it left behind that writes on is not waited for.
    int passesAfterStop = 0;
    for (;;) {
        if (stopReading_ && ++passesAfterStop > 16) break;
        long number;
        {
            std::lock_guard<std::mutex> lock(stderrMutex_);
            number = ++pollsStarted_;
        }
        pollfd p{fromStderr_, POLLIN, 0};
        const int ready = poll(&p, 1, 20);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            std::lock_guard<std::mutex> lock(stderrMutex_);
            lastQuietPoll_ = number;
            stderrRead_.notify_all();
            if (stopReading_) break;
            continue;
        }
        const ssize_t n = read(fromStderr_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard<std::mutex> lock(stderrMutex_);
        if (n <= 0) break;
        const std::size_t room = stderrCap_ - std::min(stderrCap_, stderr_.size());
        const std::size_t keep = std::min(room, std::size_t(n));
        stderr_.append(buffer, keep);
        dropped_ += std::size_t(n) - keep;
    }
    std::lock_guard<std::mutex> lock(stderrMutex_);
    stderrEnded_ = true;
    stderrRead_.notify_all();
}

ChildProcess::~ChildProcess() {
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
    if (running()) {
        signal(SIGKILL);
        waitExit(std::chrono::seconds(10));
    }
    if (pid_ > 0) forgetGroup(pid_);
    stopReading_ = true;
    if (stderrReader_.joinable()) stderrReader_.join();
    if (fromStderr_ >= 0) close(fromStderr_);
}

bool ChildProcess::running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return r == 0;
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (running()) {
        if (Clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void ChildProcess::signal(int sig) {
    if (pid_ > 0) ::kill(-pid_, sig);
}

std::string ChildProcess::stderrText() const {
    std::unique_lock<std::mutex> lock(stderrMutex_);
    // A child that has ended wrote all it wrote before it ended: read once
    // a wait of the reader's that started since has found the pipe empty.
    if (status_) {
        const long started = pollsStarted_;
        stderrRead_.wait_for(lock, std::chrono::seconds(2),
                             [&] { return stderrEnded_ || lastQuietPoll_ > started; });
    }
    return stderr_;
}

std::size_t ChildProcess::stderrDropped() const {
    std::lock_guard<std::mutex> lock(stderrMutex_);
    return dropped_;
}

bool ChildProcess::writeLine(const std::string& line) {
    if (toChild_ < 0) return false;
    const std::string text = line + "\n";
    // A child that has closed its input would end this process with SIGPIPE:
    // held back during the write, and taken if this write raised it, so that
    // the write fails with EPIPE instead.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    std::size_t done = 0;
    bool broken = false;
    while (done < text.size() && !broken) {
        const ssize_t n = write(toChild_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        broken = n <= 0;
        if (!broken) done += std::size_t(n);
    }
    if (broken && errno == EPIPE && sigismember(&pendingBefore, SIGPIPE) == 0) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return !broken;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    if (fromChild_ < 0) return {};
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fromChild_, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char buffer[65536];
        const ssize_t n = read(fromChild_, buffer, sizeof buffer);
        if (n <= 0) return {};
        pending_.append(buffer, std::size_t(n));
    }
}

long ChildProcess::residentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

std::vector<std::string> ChildProcess::commandLine() const {
    const std::string all = readFile("/proc/" + std::to_string(pid_) + "/cmdline");
    std::vector<std::string> args;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return args;
}

double ChildProcess::cpuMs() const {
    const std::string all = readFile("/proc/" + std::to_string(pid_) + "/stat");
    const std::size_t end = all.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(all.substr(end + 2));  // from field 3, the state
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;
    double utime = 0, stime = 0;  // fields 14 and 15, in clock ticks
    fields >> utime >> stime;
    return (utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}
