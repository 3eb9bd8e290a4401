#!/usr/bin/env bash
# Starts "velvet-run -TEST -M -W3" headless in a copy of the sample game folder, lets the frame loop run,
# stops it with SIGTERM and checks that it ended cleanly: exit code 0 and a "Console.RTF" holding the
# start-up lines, the trace of the loading screen, the sample city loaded, then the game state's trace (once,
# as the state changes), and "Shutting down..." once the game state has run a while; the run ends right after
# the frame of the signal and builds nothing more on its way out. Every wait is for a line of the log or the
# end of the run; the limits are a last resort for a run that went wrong.
set -uo pipefail
. "$(dirname "$0")/say-why.sh"
exe="$1"
game="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$game/." "$work/"
cd "$work"
# The run's settings file stays in the copy.
export XDG_CONFIG_HOME="$work"
# The session of a "-TEST" start is the chase here; the hub has its own in-process test.
cp Scripts/Chase.kxScript Scripts/Autoload.kxScript

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
"$exe" -TEST -M -W3 >stdout.txt 2>stderr.txt &
pid=$!

readonly kLimit=300
# Until the game state is current, then a little longer.
start=$SECONDS
until grep -q "kxEngine: Using Game for" Console.RTF 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || break
    [ $((SECONDS - start)) -ge "$kLimit" ] && break
    sleep 0.1
done
sleep 2
kill -TERM "$pid" 2>/dev/null
start=$SECONDS
while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt "$kLimit" ]; do
    sleep 0.1
done
fail=0
if kill -0 "$pid" 2>/dev/null; then
    echo "velvet-run had not ended ${kLimit} s after SIGTERM"
    # Headless: no X server to show.
    DISPLAY="" say_why "$pid" "$work"
    kill -KILL "$pid" 2>/dev/null
    fail=1
fi
wait "$pid"
status=$?

if [ "$status" -ne 0 ]; then
    echo "velvet-run exited with $status"
    fail=1
fi
# Backslashes are doubled in the RTF file.
for line in 'kxWindow: Windowing system inited' \
            'ENGINE: Language = Misc\\English.KXL' \
            'D3D9Video: Created renderer.' \
            'kxEngine: Using Loading for' \
            'kxScriptGame: Scripts\\Autoload.kxScript loaded with 1 root nodes' \
            'kxEngine: Using Game for' \
            'Shutting down...'; do
    if ! grep -qF "$line" Console.RTF 2>/dev/null; then
        echo "Console.RTF lacks: $line"
        fail=1
    fi
done
# Fails the run for each of the lines given that Console.RTF holds.
refuse() {
    for bad in "$@"; do
        if grep -qF "$bad" Console.RTF 2>/dev/null; then
            echo "Console.RTF holds: $bad"
            fail=1
        fi
    done
}
# The game state's unit box and sphere load for real: a stand-in, a missing or an invalid model would name
# them.
refuse 'stand-in mesh' 'is not a valid mesh' 'UnitBox.KXM' 'UnitSphere.KXM'
# The sample city loads through all nine steps (the last reads the compiled visibility file): no step stands
# in, the world file is sound and so is its visibility file; the sky's folder is complete.
refuse 'stand-in loader' 'is not a valid world' 'is not a world' 'Could not find node' \
       'Extension loop not possible' 'is not a valid visibility file' 'is obsolete' 'makes no grid' \
       'ends inside its records' 'Sky.KXM' 'Sky.KXT'
# The sample script reads whole: every class known, no damage.
refuse 'Unknown ClassID' 'is damaged' 'is not a serialisation dump'
# The script's two cars are built whole: their types, shadow texture and sounds are all there.
refuse 'kxCreateCar:' 'no usable chassis box' 'CarShadow.KXT' 'Boost.WAV' 'Horn.wav'
# Every file the start asks for is in the sample folder; the sample folder has no package, which start-up
# notes before the log file opens.
if grep -F 'not found' Console.RTF 2>/dev/null | grep -qvF 'Package Data.KXP not found'; then
    echo "Console.RTF holds: not found"
    fail=1
fi
grep -qF 'Package Data.KXP not found' Console.RTF || { echo "Console.RTF lacks the package's start-up line"; fail=1; }
# The run ends after the frame in which the signal came, and releases what it has without building anything
# anew (a display switch on the way out rebuilt every render target only to free it).
closing="$(tr -d '\r' <Console.RTF | sed -n 's/^\\cf0 kxEngine: Closing after frame \([0-9]*\)\\par$/\1/p')"
ending="$(tr -d '\r' <Console.RTF | sed -n 's/^\\cf0 kxEngine: The run ends after frame \([0-9]*\)\\par$/\1/p')"
if [ -z "$closing" ] || [ "$closing" != "$ending" ]; then
    echo "the signal's close request came after frame '${closing}', the run ended after frame '${ending}'"
    fail=1
fi
if sed -n '/Shutting down/,$p' Console.RTF 2>/dev/null | grep -q "created"; then
    echo "the run built device objects on its way out:"
    sed -n '/Shutting down/,$p' Console.RTF | grep "created" | head -5
    fail=1
fi
if [ "$(tail -c 3 Console.RTF | od -An -c | tr -d ' ')" != '}\r\n' ]; then
    echo "Console.RTF is not a closed document"
    fail=1
fi
if [ "$fail" -ne 0 ]; then
    echo "--- stderr"; cat stderr.txt
    echo "--- Console.RTF (head)"; head -c 3000 Console.RTF 2>/dev/null
fi
exit "$fail"
