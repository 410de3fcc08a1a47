#!/bin/sh
# Runs a test program as an ordinary user: as it is when not run as root;
# as root, from a copy in a folder of its own that the user "nobody" owns,
# under setpriv with no capability left.
#   tests/as_user.sh PROGRAM [ARGUMENT...]
set -eu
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
