#!/bin/bash
# A program's Windows launcher under wine, with a program that fails (no
# display, so no window): run from a console it returns at once with the
# program's status; started by a double-click it keeps its console open
# until a key is pressed.
#   launcher_test.sh FOLDER PROGRAM PREPARED-WINE-PREFIX
# FOLDER holds PROGRAM.cmd and the folder PROGRAM, as the zip does.
set -eu
trap '' PIPE  # a launcher that ended early fails a check, not this script
launcher=$1/$2.cmd
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A server must not outlive its prefix: wine finds it by the folder's inode
# number, which a later folder may get again.
trap 'wineserver -k 2>/dev/null; wineserver -w; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
cp -a "$3" "$WINEPREFIX"
path=$(winepath -w "$launcher")
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkfifo "$work/in"

# Starts wine with the arguments, its input from the fifo (held open on
# descriptor 3) and its output in $work/out.
start() {
    "$@" <"$work/in" >"$work/out" 2>&1 &
    pid=$!
    exec 3>"$work/in"
}
# Waits until the output shows the text; false after a minute.
shows() {
    for _ in $(seq 600); do
        grep -q "$1" "$work/out" && return 0
        sleep 0.1
    done
    return 1
}
# Ends the input and gives the status wine ends with.
finish() {
    exec 3>&-
    status=0
    wait "$pid" || status=$?
    tr -d '\r' <"$work/out"
}

echo "== from a console"
start wine cmd
printf '%s\r\n' "$path" >&3
# Wine's cmd reads ahead: the next line goes in at its next prompt.
shows 'Failed to create a window' || fail "the program's message is not shown"
shows '>$' || fail "no prompt after the launcher"
printf 'echo status %%errorlevel%%\r\nexit\r\n' >&3
shows '>status [0-9]' || fail "no status shown"
finish
grep -q '>status 1$' <(tr -d '\r' <"$work/out") || fail "the console did not get the status 1"
! grep -q 'Press any key' "$work/out" || fail "the launcher waited for a key in a console"

echo "== by a double-click, which runs cmd /c with the full path"
# Wine's cmd leaves cmdcmdline empty; Explorer's double-click gives this one.
cmdcmdline="C:\\windows\\system32\\cmd.exe /c \"\"$path\" \"" start wine cmd /c "$path"
if ! shows 'Press any key'; then
    fail "no prompt for a key after the failure"
elif ! kill -0 "$pid" 2>/dev/null; then
    fail "the launcher ended without waiting for a key"
fi
echo >&3
finish
[ "$status" = 1 ] || fail "status $status after the key, not the program's 1"

[ "$failures" = 0 ] && echo "launcher: ok"
exit $((failures > 0))
