#include "stopping.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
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
std::set<std::string>& controlGroups() {
    static std::set<std::string> c;
    return c;
}

// The kernel takes a control group away only once it is empty: what is left
// in it is killed, all at once where the kernel can (cgroup v2's
// cgroup.kill), else each process it lists, until it can be removed.
void emptyAndRemove(const std::string& dir) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (rmdir(dir.c_str()) != 0 && errno == EBUSY &&
           std::chrono::steady_clock::now() < deadline) {
        const int all = open((dir + "/cgroup.kill").c_str(), O_WRONLY | O_CLOEXEC);
        const bool killed = all >= 0 && write(all, "1", 1) == 1;
        if (all >= 0) close(all);
        if (!killed) {
            std::ifstream procs(dir + "/cgroup.procs");
            for (pid_t pid; procs >> pid;) kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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
    for (const std::string& dir : controlGroups()) emptyAndRemove(dir);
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
    // Its group made here too, before a stop can look for it: a stop that
    // came before the child's own setpgid would find no such group, miss
    // the child and then wait for it.
    if (pid > 0) setpgid(pid, pid);
    if (pid > 0) groups().insert(pid);
    return pid;
}

void forgetGroup(pid_t group) {
    std::lock_guard<std::mutex> hold(registryLock());
    groups().erase(group);
}

void registerControlGroup(const std::string& dir) {
    std::lock_guard<std::mutex> hold(registryLock());
    controlGroups().insert(dir);
}

void removeControlGroup(const std::string& dir) {
    {
        std::lock_guard<std::mutex> hold(registryLock());
        controlGroups().erase(dir);
    }
    emptyAndRemove(dir);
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
