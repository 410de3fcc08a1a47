// Starts the real viewer binary as a child process on a given display.
#ifndef ZENTIL_TESTS_VIEWER_PROCESS_H
#define ZENTIL_TESTS_VIEWER_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class ViewerProcess {
public:
    // Runs `command` (the program, looked up in PATH, and its arguments) with
    // DISPLAY set to `display`, from the folder `workdir`, its standard error
    // stream going to a file. `env` holds extra NAME=VALUE settings.
    ViewerProcess(const std::vector<std::string>& command, const std::string& display,
                  const std::string& workdir, const std::vector<std::string>& env = {});
    ~ViewerProcess();  // kills the viewer if it is still running
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    // Waits for the process to end; false if it is still running after the
    // timeout. exitCode is the exit status, or 128 + signal if it was killed.
    bool waitExit(std::chrono::milliseconds timeout, int* exitCode);
    std::string stderrText() const;
    // Resident set size in KiB, and user plus system CPU time in
    // milliseconds, from /proc; -1 if they cannot be read.
    long residentKiB() const;
    double cpuMs() const;

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int exitCode_ = -1;
    std::string stderrPath_;
};

// A new empty folder under the system's temporary folder.
std::string makeTempDir();
void removeTree(const std::string& path);

#endif
