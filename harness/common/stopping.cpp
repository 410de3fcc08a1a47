#include "stopping.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace {

// One lock for the registry, held across a fork or a mkdtemp and its
// registration, and across a whole stop: nothing can be started or made
// that the stop misses.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
std::set<pid_t>& groups() {
    static std::set<pid_t> g;
    return g;
}
std::set<std::string>& folders() {
    static std::set<std::string> f;
    return f;
}

const int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : StopSignals) sigaddset(&set, sig);
    return set;
}

// Whether anything is left of the group; its leader reaped if it has ended
// (the thread that waits for it may be busy elsewhere).
bool alive(pid_t group) {
    int status = 0;
    waitpid(group, &status, WNOHANG);
    return kill(-group, 0) == 0 || (errno != ESRCH && errno != EINVAL);
}

std::atomic<bool> stopping{false};

[[noreturn]] void stop(int sig) {
    stopping = true;
    std::lock_guard<std::mutex> hold(registryLock());
    // SIGTERM first: a browser's driver closes the browser and removes its
    // profile, the X server its lock and socket.
    for (const pid_t g : groups()) kill(-g, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto anyAlive = [] { return std::any_of(groups().begin(), groups().end(), alive); };
    while (anyAlive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const pid_t g : groups()) {
        kill(-g, SIGKILL);
        int status = 0;
        waitpid(g, &status, 0);
    }
    for (const std::string& f : folders()) {
        std::error_code ignored;
        std::filesystem::remove_all(f, ignored);
    }
    // Ended as the signal ends a process, for whoever started this one.
    signal(sig, SIG_DFL);
    const sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace

void endEverythingOnStopSignals() {
    const sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig = 0;
        while (sigwait(&set, &sig) != 0) {
        }
        stop(sig);
    }).detach();
}

void waitDuringAStop() {
    while (stopping) pause();
}

pid_t forkRegistered() {
    std::lock_guard<std::mutex> hold(registryLock());
    const pid_t pid = fork();
    if (pid > 0) groups().insert(pid);
    return pid;
}

void forgetGroup(pid_t group) {
    std::lock_guard<std::mutex> hold(registryLock());
    groups().erase(group);
}

std::string makeRegisteredFolder(std::string pattern) {
    std::lock_guard<std::mutex> hold(registryLock());
    if (mkdtemp(pattern.data()) == nullptr) return "";
    folders().insert(pattern);
    return pattern;
}

void forgetFolder(const std::string& path) {
    std::lock_guard<std::mutex> hold(registryLock());
    folders().erase(path);
}
