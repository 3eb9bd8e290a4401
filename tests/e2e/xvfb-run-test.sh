#!/usr/bin/env bash
# Runs a test program on a new virtual X server of the given screen size. A loaded machine's X server
# sometimes refuses the GL window; the run is then tried once more on another new server.
set -u
screen="$1"
shift
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
xvfb-run -a -s "-screen 0 $screen" "$@" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ] && grep -q "Failed creating window" "$out"; then
    echo "xvfb-run-test: the X server gave no window; once more on a new server"
    xvfb-run -a -s "-screen 0 $screen" "$@"
    rc=$?
fi
exit "$rc"
