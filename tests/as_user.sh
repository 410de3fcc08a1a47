#!/bin/sh
# Runs the sandbox's tests as an ordinary user: as they are when not run as
# root; as root, from a copy in a folder of its own that the user "nobody"
# owns, under setpriv with no capability left.
#   tests/as_user.sh PROGRAM [ARGUMENT...]
set -eu
# Where the machine refuses user namespaces (a chroot, a container), skipped
# with the reason, as the sandbox's own tests are; never in CI.
if [ -z "${CI:-}" ] && ! bwrap --ro-bind / / --unshare-user true 2>/dev/null; then
    echo "no user namespaces here: $(bwrap --ro-bind / / --unshare-user true 2>&1)"
    exit 77
fi
program=$1
shift
if [ "$(id -u)" -ne 0 ]; then
    exec "$program" "$@"
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM
cp "$program" "$dir/"
mkdir "$dir/home"
chown -R nobody:nogroup "$dir"
cd "$dir"
status=0
setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --bounding-set=-all \
    env HOME="$dir/home" "./$(basename "$program")" "$@" || status=$?
exit $status
