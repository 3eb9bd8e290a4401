#!/usr/bin/env bash
# Starts velvet-run headless, as a new user would on a machine without a display, in a copy of the sample
# game folder: the default start into the main menu ("menu": -M) or a test session ("test_session":
# -TEST -M). Waits until loading has settled (resident memory steady over half a second, at least 2 s and at
# most 30 s after the start, so a loaded machine still loading the city is not taken for a leak), lets it run
# 8 s more, then stops it with SIGINT as Ctrl-C does. Checks that resident memory at the end is within 20% of
# that 4 s after settling (a busy machine may pause while loading and look settled before it is done), that the run ends with exit code 0 within 5 s of the signal (well under a second on an
# idle machine; a run that waits for every queued frame took 49 s), and that standard error says the run is
# headless. The menu starts as on a bare server (no display, no sound, no session, no drivers named):
# standard error says nothing else, and the log names no file the start did not find.
set -uo pipefail
exe="$1"
game="$2"
case "$3" in
    menu) args=(-M) ;;
    test_session) args=(-TEST -M) ;;
    *) echo "unknown start $3"; exit 2 ;;
esac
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
"$exe" "${args[@]}" >stdout.txt 2>stderr.txt &
pid=$!
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }

sleep 2
early="$(rss)"
settled=2
while [ -n "$early" ] && [ "$settled" -lt 60 ]; do
    sleep 0.5
    now="$(rss)"
    [ -z "$now" ] && { early=""; break; }
    settled=$((settled + 1))
    # Steady within 2% over half a second: loading is done.
    if [ $(( (now - early) * 50 )) -le "$early" ] && [ $(( (early - now) * 50 )) -le "$early" ]; then
        early="$now"
        break
    fi
    early="$now"
done
sleep 4
mid="$(rss)"
sleep 4
late="$(rss)"
signalled=$(date +%s%N)
kill -INT "$pid" 2>/dev/null
wait "$pid"
status=$?
stop_ms=$(( ($(date +%s%N) - signalled) / 1000000 ))

fail=0
if [ -z "$early" ] || [ -z "$mid" ] || [ -z "$late" ]; then
    echo "velvet-run did not keep running until 8 s after loading settled"
    fail=1
elif [ $(( (late - mid) * 5 )) -gt "$mid" ] || [ $(( (mid - late) * 5 )) -gt "$mid" ]; then
    echo "resident memory moved from ${mid} kB 4 s after settling to ${late} kB 4 s later"
    fail=1
fi
if [ "$status" -ne 0 ]; then
    echo "velvet-run exited with $status"
    fail=1
fi
if [ "$stop_ms" -ge 5000 ]; then
    echo "velvet-run took ${stop_ms} ms to end after SIGINT"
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
    if grep -q "not found" Console.RTF; then
        echo "the start missed files:"; grep "not found" Console.RTF
        fail=1
    fi
fi
echo "${args[*]}: ${early} kB when settled, ${mid} kB 4 s later, ${late} kB 8 s later; ended ${stop_ms} ms after SIGINT"
if [ "$fail" -ne 0 ]; then
    echo "--- stderr"; head -20 stderr.txt
fi
exit "$fail"
