#!/usr/bin/env bash
# Starts velvet-run headless, as a new user would on a machine without a display, in a copy of the sample
# game folder: the default start into the main menu ("menu": -M) or a test session ("test_session":
# -TEST -M), its log at the trace level (-W3) so that the script can follow it. The program is velvet-run as it
# stands telling its frame count (velvet-run-frame-counted). Once the log says the menu or the game state is
# current, lets it run two spans of at least 4 s and 240 frames each (so that a slow machine's start-up, which
# may still be settling after 4 s, is over in frames as well), then stops it with SIGINT as Ctrl-C does. Checks
# that resident memory at the end is within 20% of that at the end of the first span, that the run ends with
# exit code 0 right after
# the frame in which the signal came (the log's close request and the run's end name the same frame; a run
# that went on through every queued frame took 49 s), and that standard error says the run is headless. The
# menu starts as on a bare server (no display, no sound, no session, no drivers named): standard error says
# nothing else, and the log names no file the start did not find but the package, which the sample folder
# does not have. Every wait is for a line of the log or the end of the run; beside a busy neighbour either may
# take many times as long as alone, and the limits are a last resort for a run that went wrong.
set -uo pipefail
. "$(dirname "$0")/say-why.sh"
exe="$1"
game="$2"
case "$3" in
    menu) args=(-M -W3) current="kxEngine: Using Main for" ;;
    test_session) args=(-TEST -M -W3) current="kxEngine: Using Game for" ;;
    *) echo "unknown start $3"; exit 2 ;;
esac
readonly kLimit=300
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$game/." "$work/"
cd "$work"
# The run's settings file stays in the copy.
export XDG_CONFIG_HOME="$work"
# The session of a "-TEST" start is the chase here; the hub has its own in-process test.
cp Scripts/Chase.kxScript Scripts/Autoload.kxScript

if [ "$3" = menu ]; then
    unset SDL_VIDEODRIVER SDL_AUDIODRIVER DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR
else
    export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
fi
VR_FRAME_COUNT_FILE="$work/frames" "$exe" "${args[@]}" >stdout.txt 2>stderr.txt &
pid=$!
readonly kSpanSeconds=4 kSpanFrames=240
frames() {
    local count=""
    read -r count 2>/dev/null <"$work/frames"
    [[ "$count" =~ ^[0-9]+$ ]] && echo "$count" || echo 0
}
# span: waits at least kSpanSeconds and kSpanFrames of the game's frames (false when the game ended or the
# frames stopped for the limit).
span() {
    local start=$SECONDS from
    from="$(frames)"
    sleep "$kSpanSeconds"
    while [ "$(frames)" -lt $((from + kSpanFrames)) ]; do
        kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt "$kLimit" ] || return 1
        sleep 0.1
    done
}
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }
logged() { tr -d '\r' 2>/dev/null <Console.RTF | grep -q "^\\\\cf0 $1"; }
# The frame a trace line of the log names.
frame_of() { tr -d '\r' <Console.RTF | sed -n "s/^\\\\cf0 $1 \\([0-9]*\\)\\\\par\$/\\1/p" | head -n 1; }

fail=0
start=$SECONDS
until logged "$current"; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "velvet-run ended before the log said '$current'"
        fail=1
        break
    fi
    if [ $((SECONDS - start)) -ge "$kLimit" ]; then
        echo "the log did not say '$current' within ${kLimit} s"
        DISPLAY="" say_why "$pid" "$work"
        fail=1
        break
    fi
    sleep 0.1
done
early="$(rss)"
span && mid="$(rss)"
span && late="$(rss)"
signalled=$(date +%s%N)
kill -INT "$pid" 2>/dev/null
start=$SECONDS
while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt "$kLimit" ]; do
    sleep 0.1
done
stop_ms=$(( ($(date +%s%N) - signalled) / 1000000 ))
if kill -0 "$pid" 2>/dev/null; then
    echo "velvet-run had not ended ${kLimit} s after SIGINT"
    DISPLAY="" say_why "$pid" "$work"
    kill -KILL "$pid" 2>/dev/null
    fail=1
fi
wait "$pid"
status=$?

if [ -z "$early" ] || [ -z "${mid:-}" ] || [ -z "${late:-}" ]; then
    echo "velvet-run did not keep running two spans of ${kSpanSeconds} s and ${kSpanFrames} frames after '$current'"
    fail=1
elif [ $(( (late - mid) * 5 )) -gt "$mid" ] || [ $(( (mid - late) * 5 )) -gt "$mid" ]; then
    echo "resident memory moved from ${mid} kB a span after '$current' to ${late} kB a span later"
    fail=1
fi
if [ "$status" -ne 0 ]; then
    echo "velvet-run exited with $status"
    fail=1
fi
closing="$(frame_of "kxEngine: Closing after frame")"
ending="$(frame_of "kxEngine: The run ends after frame")"
if [ -z "$closing" ] || [ "$closing" != "$ending" ]; then
    echo "the signal's close request came after frame '${closing}', the run ended after frame '${ending}'"
    fail=1
fi
if ! grep -q "running headless" stderr.txt; then
    echo "standard error does not say the run is headless"
    fail=1
fi
if [ "$3" = menu ]; then
    if grep -qv "running headless" stderr.txt; then
        echo "standard error holds more than the headless line"
        fail=1
    fi
    if grep "not found" Console.RTF | grep -qvF 'Package Data.KXP not found'; then
        echo "the start missed files:"; grep "not found" Console.RTF
        fail=1
    fi
fi
echo "${args[*]}: ${early} kB when current, ${mid:-} kB a span later, ${late:-} kB two spans later ($(frames) frames); ended ${stop_ms} ms after SIGINT"
if [ "$fail" -ne 0 ]; then
    echo "--- stderr"; head -20 stderr.txt
    echo "--- Console.RTF (end)"; tail -n 20 Console.RTF 2>/dev/null
fi
exit "$fail"
