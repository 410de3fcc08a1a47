// A program that is not ours (a learner's viewer, a learner's build) run in
// a bubblewrap sandbox: the whole file system read-only, the invoking user's
// home folder hidden, an empty HOME and /tmp of its own that go with it, no
// network, and every process it starts ended with it, whatever session or
// process group it moved to. bubblewrap is Debian's well-kept tool for this.
#ifndef ZENTIL_HARNESS_SANDBOX_H
#define ZENTIL_HARNESS_SANDBOX_H

#include <cstddef>
#include <string>
#include <vector>

#include "process.h"

struct Sandbox {
    // Folders it may write, at their own paths; the only places its writes
    // outlive it.
    std::vector<std::string> writable;
    // Folders it may read that the sandbox would hide (those in the user's
    // home folder, which the sandbox covers).
    std::vector<std::string> readable;
    // The most its own /tmp (HOME in it) and /dev/shm may hold, in memory,
    // each.
    std::size_t tmpBytes = std::size_t(256) << 20;
    // The most of its standard error that is kept (ChildOptions::stderrCap).
    std::size_t stderrBytes = std::size_t(64) << 10;
};

// Empty if a sandbox can be made here; else why not (no bubblewrap, or no
// user namespaces for it).
std::string sandboxProblem();

// `options` to run inside `sandbox`: the same program, folder and settings,
// started through bubblewrap with nothing else of this process's
// environment; the X display that DISPLAY among the settings names stays
// reachable. Ending the child ends everything inside.
ChildOptions sandboxed(ChildOptions options, const Sandbox& sandbox);

#endif
