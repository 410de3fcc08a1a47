// What a program has started and made, ended and removed when it is
// stopped by SIGINT (Ctrl-C), SIGTERM or SIGHUP: the process groups of its
// child processes and its temporary folders. ChildProcess and TempDir
// register themselves here.
#ifndef ZENTIL_HARNESS_STOPPING_H
#define ZENTIL_HARNESS_STOPPING_H

#include <sys/types.h>

#include <string>

// From now on those signals end every registered process group (SIGTERM,
// then SIGKILL for what is left after a moment), remove every registered
// folder, and then end this process as the signal would have. Called first
// in main, before any thread is started: the signals are taken by a thread
// of their own.
void endEverythingOnStopSignals();

// Returns at once unless a stop is under way; then waits for it to end
// this process. For a thread that would otherwise end the process its own
// way meanwhile (Xlib, whose X server the stop has ended).
void waitDuringAStop();

// fork(), the child made the leader of a process group of its own and that
// group registered to end, before a stop can come between. Returns what
// fork() returns.
pid_t forkRegistered();
// The child's group has been ended and its leader reaped.
void forgetGroup(pid_t group);

// A control group (a cgroup's folder) whose processes a stop ends too, once
// the process groups have ended: a sandbox's holds processes that left
// every process group, and outlive bubblewrap's start if it is ended early.
void registerControlGroup(const std::string& dir);
// Whatever is left in it ended, then the group removed and forgotten.
void removeControlGroup(const std::string& dir);

// mkdtemp() on `pattern`, the folder registered; empty if none was made.
std::string makeRegisteredFolder(std::string pattern);
// The folder is about to be removed.
void forgetFolder(const std::string& path);

#endif
