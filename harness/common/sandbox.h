// A program that is not ours (a learner's viewer, a learner's build) run in
// a bubblewrap sandbox, bubblewrap being Debian's well-kept tool for this.
// Whoever runs it, root included, the program runs as an unprivileged user
// of a user namespace of its own, with no capability, no new privileges and
// a seccomp filter on the calls a viewer never makes. It sees the system's
// programs and libraries read-only and the folders it is given, and nothing
// else of the machine: no home folder, no /root, no /run or /var, no /etc
// beyond what the loader, the compiler and the GL driver read. It has an
// empty HOME and /tmp of its own that go with it, no network, and every
// process it starts ends with it, whatever session or process group it
// moved to. Its memory, processes, CPU time and file sizes are limited.
#ifndef ZENTIL_HARNESS_SANDBOX_H
#define ZENTIL_HARNESS_SANDBOX_H

#include <cstddef>
#include <string>
#include <vector>

#include "process.h"

// What one sandboxed run may use. Memory and processes are held by a cgroup
// of the run's own where the machine gives one to this user (as root), and
// by resource limits of each process elsewhere; the rest by resource limits.
struct SandboxLimits {
    // Memory of all its processes together (with a cgroup), or the data of
    // each process (without one).
    std::size_t memoryBytes = std::size_t(1) << 30;
    // Processes and threads together: a GL driver starts a thread a core.
    long processes = 512;
    // CPU time of each process.
    long cpuSeconds = 300;
    // The largest file it may write, wherever.
    std::size_t fileBytes = std::size_t(256) << 20;
    // The most its own /tmp (HOME in it) and /dev/shm may hold, in memory,
    // each.
    std::size_t tmpBytes = std::size_t(256) << 20;
    // The most of its standard error that is kept (ChildOptions::stderrCap).
    std::size_t stderrBytes = std::size_t(64) << 10;
};

// The memory a learner's build is given: a compiler of a large source takes
// more than a viewer.
inline constexpr std::size_t BuildMemoryBytes = std::size_t(2) << 30;

struct Sandbox {
    // Folders it may write, at their own paths; the only places its writes
    // outlive it.
    std::vector<std::string> writable;
    // Folders it may read, at their own paths (the program's own, the
    // package a build uses).
    std::vector<std::string> readable;
    // Folders it works in whose writes go with it: each, at its own path, a
    // folder in memory (at most `limits.tmpBytes`) holding the folder's
    // files read-only, so that what it writes there takes none of the
    // machine's disk and nothing of it lasts.
    std::vector<std::string> inMemory;
    SandboxLimits limits;
};

// Empty if a sandbox can be made here; else why not (no bubblewrap, or no
// user namespaces for it).
std::string sandboxProblem();
// Whether that is because the machine refuses the namespaces a sandbox is
// made of: a kernel set so, a chroot, a container's seccomp profile.
bool namespacesRefused();

// How its memory and processes are held on this machine, for a message:
// "a cgroup (v1)", "a cgroup (v2)" or "resource limits of each process".
std::string sandboxLimitsHeldBy();

// `options` to run inside `sandbox`: the same program, folder and settings,
// started through bubblewrap with nothing else of this process's
// environment; the X display that DISPLAY among the settings names stays
// reachable. Ending the child ends everything inside; the child's
// limitReached() says which limit, if any, its run reached.
ChildOptions sandboxed(ChildOptions options, const Sandbox& sandbox);

#endif
