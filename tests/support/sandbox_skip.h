// For the tests that need the checker's sandbox: why they cannot run on this
// machine, when the machine refuses the user namespaces a sandbox is made of
// (a chroot, a container's default seccomp profile). That is a property of
// the machine, not a fault: such a test is skipped with the reason, which
// scripts/test counts on its summary line. In CI (CI set) nothing is skipped:
// the tests run and fail there as they would.
#ifndef ZENTIL_TESTS_SANDBOX_SKIP_H
#define ZENTIL_TESTS_SANDBOX_SKIP_H

#include <cstdlib>
#include <string>

#include "sandbox.h"

// The words every such skip starts with, which scripts/test looks for.
inline const char* const NoNamespacesHere = "no user namespaces here";

// Empty where the sandbox can be made, in CI, and where something else is
// missing (no bubblewrap: the set-up installs it, so that is a fault).
inline std::string sandboxSkip() {
    if (std::getenv("CI") != nullptr || !namespacesRefused()) return "";
    return std::string(NoNamespacesHere) + ": " + sandboxProblem();
}

#endif
