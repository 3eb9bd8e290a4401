#!/usr/bin/env bash
# A game whose X server goes away ends as one the player closed: "velvet-run -TEST -M -W3" in a copy of the
# sample game folder, on a virtual X server of its own; once the game state runs, the server is stopped. The
# run must end by itself with exit code 0, say why in "Console.RTF", shut down and close the document. (Xlib's
# own answer is exit() from inside the call that noticed, whose exit handlers then waited on the gone server
# for ever, spinning a core.) Every wait is for a line of the log or the end of the run, with its own limit.
set -uo pipefail
exe="$1"
game="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/x-server.sh"
work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    stop_x_server
    rm -rf "$work"
}
trap cleanup EXIT
cp -r "$game/." "$work/"
cd "$work"
export XDG_CONFIG_HOME="$work"
cp Scripts/Chase.kxScript Scripts/Autoload.kxScript
start_x_server 800x600x24 xvfb.log || exit 1
export DISPLAY="$x_display" SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
"$exe" -TEST -M -W3 >stdout.txt 2>stderr.txt &
pid=$!

readonly kLimit=300
start=$SECONDS
until grep -q "kxEngine: Using Game for" Console.RTF 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "velvet-run ended before its game state ran"
        cat stderr.txt
        say_why "" "$work"
        exit 1
    fi
    if [ $((SECONDS - start)) -ge "$kLimit" ]; then
        echo "no game state after ${kLimit} s"
        say_why "$pid" "$work"
        exit 1
    fi
    sleep 0.1
done
stop_x_server
start=$SECONDS
while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt "$kLimit" ]; do
    sleep 0.1
done
fail=0
if kill -0 "$pid" 2>/dev/null; then
    echo "velvet-run was still running ${kLimit} s after its X server went away"
    # Its server is gone: nothing to show of it.
    DISPLAY="" say_why "$pid" ""
    kill -KILL "$pid" 2>/dev/null
    fail=1
fi
wait "$pid"
status=$?
pid=""
if [ "$status" -ne 0 ]; then
    echo "velvet-run exited with $status"
    fail=1
fi
for line in 'kxWindow: the display went away; the run stops' 'Shutting down...'; do
    if ! grep -qF "$line" Console.RTF 2>/dev/null; then
        echo "Console.RTF lacks: $line"
        fail=1
    fi
done
if [ "$(tail -c 3 Console.RTF | od -An -c | tr -d ' ')" != '}\r\n' ]; then
    echo "Console.RTF is not a closed document"
    fail=1
fi
if [ "$fail" -ne 0 ]; then
    echo "--- stderr"; cat stderr.txt
    echo "--- Console.RTF (tail)"; tail -c 2000 Console.RTF 2>/dev/null
fi
exit "$fail"
