#!/bin/sh
# The sandbox's tests on a machine that refuses user namespaces, as a chroot
# or a container's default seccomp profile does: run in a user namespace of
# bubblewrap's that may make no other. Without CI set they are skipped, each
# saying why, and the run passes; with CI set they fail.
#   tests/namespaces_refused.sh SANDBOX_TESTS
set -u
# Where the machine refuses user namespaces (a chroot, a container), skipped
# with the reason, as the sandbox's own tests are; never in CI.
if [ -z "${CI:-}" ] && ! bwrap --ro-bind / / --unshare-user true 2>/dev/null; then
    echo "no user namespaces here: $(bwrap --ro-bind / / --unshare-user true 2>&1)"
    exit 77
fi
refused() {
    bwrap --dev-bind / / --unshare-user --disable-userns -- env "$@" 2>&1
}
fail() {
    echo "$1" >&2
    echo "$out" >&2
    exit 1
}

out=$(refused -u CI "$1")
status=$?
[ $status -eq 0 ] || fail "without CI: status $status instead of 0"
echo "$out" | grep -q '^no user namespaces here: bubblewrap cannot make a sandbox here' ||
    fail "without CI: no skip says why"
echo "$out" | grep -q '^\[  SKIPPED \] [0-9]* tests\{0,1\}, listed below:' || fail "without CI: nothing skipped"
! echo "$out" | grep -q '^\[  FAILED  \]' || fail "without CI: a test failed"

out=$(refused CI=true "$1")
status=$?
[ $status -ne 0 ] || fail "with CI: status 0"
echo "$out" | grep -q '^\[  FAILED  \]' || fail "with CI: no test failed"
! echo "$out" | grep -q '^\[  SKIPPED \]' || fail "with CI: a test was skipped"
echo "skipped without CI, failed with CI"
