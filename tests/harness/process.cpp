/*
 * Runs a program as a child in its own process group, with its standard error kept in a temporary
 * file and, on request, pipes for exchanging lines with it. The constructor forks and sets up the
 * child's streams, folder and environment before the exec. The exit status is collected in
 * running(), which waitExit() polls and the destructor uses too, so status_ is filled in one
 * place. Memory and CPU figures are read from /proc by process id.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "files.h"

namespace {

using Clock = std::chrono::steady_clock;

// mkstemp creates the file and writes its name over the X's in place. The descriptor is closed at
// once because the child opens the file again by path; an empty result means failure.
std::string stderrFile() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern = (ec ? std::filesystem::path("/tmp") : base) / "zentil-stderr-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return "";
    close(fd);
    return pattern;
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
    if (options.argv.empty()) return;
    stderrPath_ = stderrFile();
    if (stderrPath_.empty()) return;
    // Built before the fork. The pointers lead into options.argv, which outlives this constructor,
    // and execvp needs the null at the end.
    std::vector<char*> argv;
    for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // Close-on-exec drops the original pipe ends in the new program, while the copies dup2 makes
    // stay open. A child that kept in[1] would never see its input end.
    if (options.pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) return;

    pid_ = fork();
    if (pid_ == 0) {
        // Its own process group, so that ending it ends what it started too
        // (wine's server, a browser's helpers).
        setpgid(0, 0);
        // _exit skips the exit handlers and buffered output copied from the parent. Status 126
        // means the folder could not be entered, 127 below that the program could not be run.
        if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const int err = open(stderrPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        dup2(options.pipes ? in[0] : null, STDIN_FILENO);
        dup2(options.pipes ? out[1] : null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Only after the dup2 calls, which would open the stream again.
        if (options.closed >= 0) close(options.closed);
        for (const std::string& setting : options.env) {
            // Splits at the first =, so A=b=c sets A to b=c.
            const std::size_t eq = setting.find('=');
            setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent gives up the child's ends; holding out[1] would keep readLine() from seeing the
    // end of the output.
    if (options.pipes) {
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        if (pid_ < 0) {
            close(toChild_);
            close(fromChild_);
            toChild_ = fromChild_ = -1;
        }
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // also here, so that signal() never misses it
}

ChildProcess::~ChildProcess() {
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
    if (running()) {
        signal(SIGKILL);
        waitExit(std::chrono::seconds(10));
    }
    if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
}

// A child can be reaped only once, so its status is kept and waitpid is not asked again. Death by
// signal 9 is recorded as 137.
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

// Looks before it checks the clock, so a zero timeout still reports a child that has ended.
std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (running()) {
        if (Clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void ChildProcess::signal(int sig) {
    // The negative number addresses the whole process group.
    if (pid_ > 0) ::kill(-pid_, sig);
}

std::string ChildProcess::stderrText() const { return readFile(stderrPath_); }

bool ChildProcess::writeLine(const std::string& line) {
    if (toChild_ < 0) return false;
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so the rest is offered again.
        const ssize_t n = write(toChild_, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    if (fromChild_ < 0) return {};
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Lines already received are served before the clock is checked. From "ab\ncd" this
        // returns ab and keeps cd for the next call.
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
        // On a timeout or an interruption the loop goes round and the deadline decides.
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

double ChildProcess::cpuMs() const {
    const std::string all = readFile("/proc/" + std::to_string(pid_) + "/stat");
    // The program's name stands in parentheses and may itself hold spaces or brackets, so fields
    // are counted from the last one.
    const std::size_t end = all.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(all.substr(end + 2));  // from field 3, the state
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;
    double utime = 0, stime = 0;  // fields 14 and 15, in clock ticks
    fields >> utime >> stime;
    // At 100 ticks a second, 150 ticks give 1500 ms.
    return (utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}
