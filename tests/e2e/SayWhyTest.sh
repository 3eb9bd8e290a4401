#!/usr/bin/env bash
# The report of a red run (say-why.sh) for a program that shows a window on the X server of DISPLAY and has a log
# in its folder: it names the window by its title, says that the program runs and where its threads wait, and
# ends with the log's last lines, without the document's markup. The program is xev, whose window is waited for
# (the limit is a last resort).
set -uo pipefail
here="$(dirname "$(realpath "$0")")"
. "$here/x-windows.sh"
. "$here/say-why.sh"
work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "SayWhyTest: $*"
    cat "$work/why.txt" 2>/dev/null
    exit 1
}
printf '{\\rtf1\r\n\\cf0 the first line\\par\r\n\\cf0 the last line\\par\r\n}\r\n' >"$work/Console.RTF"
xev -name "Said window" >/dev/null 2>&1 &
pid=$!
x_window "^Said window$" "$kXWindowLimit" kill -0 "$pid" >/dev/null || fail "xev showed no window"
say_why "$pid" "$work" >"$work/why.txt" 2>&1
grep -q '"Said window"' "$work/why.txt" || fail "the window tree does not name the window"
grep -q "^--- the program (pid $pid) runs" "$work/why.txt" || fail "it does not say that the program runs"
grep -q "^Thread 1 " "$work/why.txt" || fail "it does not say where the program's threads wait"
[ "$(grep -A2 "^--- the end of $work/Console.RTF" "$work/why.txt" | tail -n 2)" = $'the first line\nthe last line' ] ||
    fail "it does not end with the log's lines"
[ "$(wc -l <"$work/why.txt")" -le 400 ] || fail "it says more than 400 lines"
echo "SayWhyTest: the report names the window, the program's threads and the log's last lines"
