#!/usr/bin/env bash
# Runs a test program on a new virtual X server of the given screen size. A loaded machine's X server
# sometimes refuses the GL window, and servers started at the same moment by other runs may take the same
# display number; the run is then tried again on another new server, three times in all.
set -u
screen="$1"
shift
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
    xvfb-run -a -s "-screen 0 $screen" "$@" 2>&1 | tee "$out"
    rc=${PIPESTATUS[0]}
    if [ "$rc" -eq 0 ] || ! grep -q "Failed creating window" "$out"; then
        break
    fi
    [ "$attempt" -lt 3 ] && echo "xvfb-run-test: the X server gave no window; again on a new server"
    sleep 1
done
exit "$rc"
