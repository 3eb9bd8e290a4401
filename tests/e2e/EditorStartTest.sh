#!/usr/bin/env bash
# The mission editor started as a designer starts it, "velvet-run -ME" in a folder holding a copy of a sample
# mission, on the X server of DISPLAY and played through its mouse and keyboard (xdotool):
# - with a new mission, the start writes no toolkit warning, and Ctrl+Q ends the run of an unchanged mission;
# - with a damaged mission named on the command line, a message box comes instead of the mission (Return
#   closes it and the run ends, as the framework ends a start whose file cannot be opened), and the reader's
#   line is in the game's log, "Console.RTF".
# Every wait is for a window or the end of the run; the limits are a last resort.
set -uo pipefail
exe="$(realpath "$1")"
game="$(realpath "$2")"
work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "EditorStartTest: $*"
    cat "$work"/*.err 2>/dev/null
    exit 1
}
wait_window() {
    timeout 60 xdotool search --sync --onlyvisible --name "$1" >/dev/null 2>&1
}
wait_end() {
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || { pid=""; return 0; }
        sleep 0.1
    done
    return 1
}
cp "$game/Scripts/Race.kxScript" "$work/Race.kxScript"
cd "$work"
export SDL_AUDIODRIVER=dummy

"$exe" -ME 2>"$work/new.err" &
pid=$!
wait_window "^Linkweave - Mission1$" || fail "no main frame"
wait_window "^Mission editor$" || fail "no palette"
xdotool mousemove 400 700 click 1
xdotool key ctrl+q
wait_end || fail "Ctrl+Q did not end the run"
if grep -E "Gtk-|GLib-|GLib-GObject-" "$work/new.err"; then
    fail "toolkit warnings at the start"
fi

head -c 100 Race.kxScript >Damaged.kxScript
"$exe" -ME Damaged.kxScript 2>"$work/damaged.err" &
pid=$!
wait_window "^Granite Run$" || fail "no message for the damaged mission"
xdotool search --onlyvisible --name "^Linkweave - Damaged" >/dev/null 2>&1 && fail "a mission window stands in"
# Without a window manager nothing gives the new box the keyboard: the user's click would.
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "^Granite Run$" | head -n 1)"
xdotool key Return
wait_end || fail "the run did not end after the message"
grep -q "Damaged.kxScript is damaged" Console.RTF || fail "the reader's line is not in Console.RTF"
echo "EditorStartTest: passed"
