#!/usr/bin/env bash
# The mission editor started as a designer starts it, "velvet-run -ME" in a folder holding a copy of a sample
# mission, on the X server of DISPLAY and played through its mouse and keyboard (xdotool):
# - with a new mission, the start writes no toolkit warning, and Ctrl+Q ends the run of an unchanged mission;
# - with a damaged mission named on the command line, a message box comes instead of the mission (Return
#   closes it and the run ends, as the framework ends a start whose file cannot be opened), and the reader's
#   line is in the game's log, "Console.RTF";
# - a palette tool picked and Ctrl+S pressed at once saves; with the mission's folder replaced by a file the
#   save fails and the log names the file and the reason;
# - with three missions open and the third changed, Ctrl+Q asks and Cancel keeps them all: closing the third
#   without saving leaves the second in front.
# Every wait is for a window or the end of the run; the limits are a last resort, far past any machine's pace.
set -uo pipefail
here="$(dirname "$(realpath "$0")")"
. "$here/x-windows.sh"
. "$here/say-why.sh"
exe="$(realpath "$1")"
game="$(realpath "$2")"
work="$(mktemp -d)"
pid=""
# An editor that is still there after the stop request is killed: a run that failed may be held in a box.
readonly kStopLimit=30
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        local start=$SECONDS
        while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt "$kStopLimit" ]; do
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
    fi
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# The run's failure says what the server shows, where the editor waits and what its log said last.
fail() {
    echo "EditorStartTest: $*"
    cat "$work"/*.err 2>/dev/null
    local status ended=0
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        ended=1
        if [ "$status" -gt 128 ]; then
            echo "EditorStartTest: the editor had been killed by SIG$(kill -l $((status - 128)))"
        else
            echo "EditorStartTest: the editor had ended with status $status"
        fi
    fi
    say_why "$pid" "$work"
    # The cleanup ends an editor that still runs; one that has ended is not signalled (its number may be another's).
    [ "$ended" -eq 1 ] && pid=""
    exit 1
}
readonly kLimit=300
# The editor of this step still runs: a window it never showed is not waited for after its end.
editor_runs() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }
wait_window() { x_window "$1" "$kLimit" editor_runs >/dev/null; }
# Whether the window titled $1 is stacked above the one titled $2.
stacked_above() {
    local upper lower ids
    upper="$(x_window "$1")" && lower="$(x_window "$2")" || return 1
    ids="$(x_stack)"
    # From the bottom: the lower one comes first.
    local seen_lower=0 id
    for id in $ids; do
        [ $((id)) -eq "$lower" ] && seen_lower=1
        [ $((id)) -eq "$upper" ] && return $((1 - seen_lower))
    done
    return 1
}
# focus_on TITLE: waits until the window titled TITLE (an extended regular expression) has the keyboard focus;
# keys_to TITLE KEYS...: the keys, once it has. A window manager moves the focus to a window clicked, opened or
# left on top by a closed box a while after the event, beside a busy neighbour seconds after it; keys sent before
# would go to the window that had it. A server without a window manager leaves the focus with the pointer (it
# reads as the pointer's root) or, once a box given the focus has closed, with the root window: either way the
# keys go to the window under the pointer.
managed=0
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && managed=1
root="$(x_root)" || fail "the X server does not answer"
focus_on() {
    local title="$1" start=$SECONDS name="" focus
    while focus="$(xdotool getwindowfocus -f 2>/dev/null)"; [ "$managed" -eq 1 ] || { [ "$focus" != 1 ] && [ "$((focus))" != "$((root))" ]; }; do
        name="$(xdotool getwindowfocus getwindowname 2>/dev/null)"
        [[ "$name" =~ $title ]] && return 0
        if [ $((SECONDS - start)) -ge "$kLimit" ]; then
            echo "EditorStartTest: the keyboard focus never reached $title (it is with '$name')"
            return 1
        fi
        sleep 0.05
    done
}
keys_to() {
    focus_on "$1" || return 1
    shift
    xdotool key "$@"
}
# Return on the message box titled $1 (without a window manager nothing gives it the keyboard).
answer_box() {
    local box
    box="$(x_window "$1" "$kLimit" editor_runs)" || return 1
    xdotool windowfocus --sync "$box"
    keys_to "$1" "${2:-Return}" || return 1
    x_gone "$1" "$kLimit"
}
wait_end() {
    local start=$SECONDS
    while [ $((SECONDS - start)) -lt "$kLimit" ]; do
        kill -0 "$pid" 2>/dev/null || { pid=""; return 0; }
        sleep 0.1
    done
    return 1
}
cp "$game/Scripts/Race.kxScript" "$work/Race.kxScript"
cd "$work"
export SDL_AUDIODRIVER=dummy
# The profile (the recent-file list) is the run's own: another test run's editor writes the user's as it ends.
export XDG_CONFIG_HOME="$work/config"

"$exe" -ME 2>"$work/new.err" &
pid=$!
wait_window "^Linkweave - Mission1$" || fail "no main frame"
wait_window "^Mission editor$" || fail "no palette"
xdotool mousemove 400 700 click 1
keys_to "^Linkweave - Mission1$" ctrl+q || fail "no keyboard for Ctrl+Q"
wait_end || fail "Ctrl+Q did not end the run"
if grep -E "Gtk-|GLib-|GLib-GObject-" "$work/new.err"; then
    fail "toolkit warnings at the start"
fi

head -c 100 Race.kxScript >Damaged.kxScript
"$exe" -ME Damaged.kxScript 2>"$work/damaged.err" &
pid=$!
box="$(x_window "^Granite Run$" "$kLimit" editor_runs)" || fail "no message for the damaged mission"
x_search "^Linkweave - Damaged" && [ -n "$x_found" ] && fail "a mission window stands in"
# Without a window manager nothing gives the new box the keyboard: the user's click would.
xdotool windowfocus --sync "$box"
keys_to "^Granite Run$" Return || fail "no keyboard for the message"
wait_end || fail "the run did not end after the message"
grep -q "Damaged.kxScript is damaged" Console.RTF || fail "the reader's line is not in Console.RTF"

mkdir Work
cp Race.kxScript Work/Race.kxScript
"$exe" -ME Work/Race.kxScript 2>"$work/save.err" &
pid=$!
wait_window "^Linkweave - Race.kxScript$" || fail "no main frame for the saved mission"
wait_window "^Mission editor$" || fail "no palette for the saved mission"
at="$(x_origin "^Mission editor$")" || fail "the palette's place is not known"
read -r px py <<<"$at"
# The palette's "Make Normal Link" tool, then Ctrl+S with no click in the graph.
xdotool mousemove $((px + 52)) $((py + 127)) click 1
keys_to "^(Mission editor|Linkweave - Race.kxScript)$" ctrl+s || fail "no keyboard for Ctrl+S after the palette tool"
answer_box "^Granite Run$" || fail "Ctrl+S right after a palette tool did not save"
# The window manager restacks and gives the focus back together once the box is gone: the order is read after.
focus_on "^(Mission editor|Linkweave - Race.kxScript)$" || fail "no editor window took the focus back from the box"
stacked_above "^Mission editor$" "^Linkweave - Race.kxScript$" || fail "the palette went under the frame"
rm -r Work
echo "not a folder" >Work
keys_to "^(Mission editor|Linkweave - Race.kxScript)$" ctrl+s || fail "no keyboard for Ctrl+S after the box"
answer_box "^Granite Run$" || fail "no message for a save that cannot be written"
grep -q "Work/Race.kxScript cannot be written (Not a directory)" Console.RTF ||
    fail "the failed save's file and reason are not in Console.RTF"
keys_to "^(Mission editor|Linkweave - Race.kxScript)$" ctrl+q || fail "no keyboard for Ctrl+Q after the box"
wait_end || fail "Ctrl+Q did not end the run of a saved mission"

"$exe" -ME 2>"$work/quit.err" &
pid=$!
wait_window "^Linkweave - Mission1$" || fail "no main frame for three missions"
wait_window "^Mission editor$" || fail "no palette for three missions"
keys_to "^(Mission editor|Linkweave - Mission1)$" ctrl+n || fail "no keyboard for Ctrl+N"
wait_window "^Linkweave - Mission2$" || fail "Ctrl+N made no second mission"
keys_to "^(Mission editor|Linkweave - Mission2)$" ctrl+n || fail "no keyboard for the second Ctrl+N"
wait_window "^Linkweave - Mission3$" || fail "Ctrl+N made no third mission"
# The third mission's node dragged down: it is changed.
at="$(x_origin "^Linkweave - Mission3$")" || fail "the third mission's place is not known"
read -r fx fy <<<"$at"
xdotool mousemove $((fx + 90)) $((fy + 185)) mousedown 1 sleep 0.2 mousemove $((fx + 140)) $((fy + 235)) \
    sleep 0.2 mousemove $((fx + 190)) $((fy + 285)) sleep 0.2 mouseup 1
wait_window "^Linkweave - Mission3\*$" || fail "the changed mission shows no mark"
keys_to "^Linkweave - Mission3\*$" ctrl+q || fail "no keyboard for Ctrl+Q after the drag"
answer_box "^Linkweave$" Escape || fail "Ctrl+Q did not ask about the changed mission"
kill -0 "$pid" 2>/dev/null || fail "Cancel ended the run"
# The third closed without its changes: the second is still there. (A run that Cancel ends later than the check
# above does not ask either: it is told apart here.)
keys_to "^Linkweave - Mission3\*$" ctrl+w || { kill -0 "$pid" 2>/dev/null || fail "Cancel ended the run"; fail "no keyboard for Ctrl+W after the box"; }
answer_box "^Linkweave$" alt+n || { kill -0 "$pid" 2>/dev/null || fail "Cancel ended the run"; fail "closing the changed mission did not ask"; }
wait_window "^Linkweave - Mission2$" || fail "Ctrl+Q closed the other missions before it asked"
keys_to "^(Mission editor|Linkweave - Mission2)$" ctrl+q || fail "no keyboard for the last Ctrl+Q"
wait_end || fail "Ctrl+Q did not end the run of unchanged missions"
echo "EditorStartTest: passed"
