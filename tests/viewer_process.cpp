/*
 * Runs a program as a child process with its standard error in a temporary file, and reports on
 * it. The constructor forks and starts it; running() is the one place that collects its exit
 * status, which waitExit() polls for and hands out. The destructor kills a child that still runs,
 * then deletes the file. Two helpers at the end make and remove temporary folders.
 */
#include "viewer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

ViewerProcess::ViewerProcess(const std::vector<std::string>& command, const std::string& display,
                             const std::string& workdir, const std::vector<std::string>& env) {
    // The pointers refer to the strings in command without copying them, and execvp needs the null
    // at the end.
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char pattern[] = "/tmp/colorcube-stderr-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) return;
    stderrPath_ = pattern;
    pid_ = fork();
    if (pid_ == 0) {
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // program.
        if (chdir(workdir.c_str()) != 0) _exit(126);
        dup2(fd, STDERR_FILENO);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        setenv("DISPLAY", display.c_str(), 1);
        for (const std::string& setting : env) {
            // Splits at the first '=', so A=b=c sets A to b=c.
            const std::size_t eq = setting.find('=');
            setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fd);
}

ViewerProcess::~ViewerProcess() {
    if (running()) {
        kill(pid_, SIGKILL);
        int ignored;
        waitExit(std::chrono::seconds(10), &ignored);
    }
    if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
}

bool ViewerProcess::running() {
    // Once reaped, the pid may belong to another process, so it must not be asked about again.
    if (pid_ <= 0 || reaped_) return false;
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        // A child killed by SIGKILL, signal 9, gives 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return r == 0;
}

bool ViewerProcess::waitExit(std::chrono::milliseconds timeout, int* exitCode) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    *exitCode = exitCode_;
    // False here means that there was no child to wait for.
    return reaped_;
}

std::string ViewerProcess::stderrText() const {
    std::ifstream in(stderrPath_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long ViewerProcess::residentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

double ViewerProcess::cpuMs() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name in field 2 stands in parentheses and may itself hold spaces or ')', so
    // counting fields starts after the last one.
    const std::size_t end = all.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(all.substr(end + 2));  // from field 3, the state
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;
    double utime = 0, stime = 0;  // fields 14 and 15, in clock ticks
    fields >> utime >> stime;
    // At 100 ticks a second, 250 ticks are 2500 ms.
    return (utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

std::string makeTempDir() {
    char pattern[] = "/tmp/colorcube-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

void removeTree(const std::string& path) {
    if (path.rfind("/tmp/colorcube-test-", 0) != 0) return;  // only what makeTempDir made
    std::error_code ignored;  // a folder left behind in /tmp is harmless
    std::filesystem::remove_all(path, ignored);
}
