#!/usr/bin/env bash
# Runs a test program on a new virtual X server of the given screen size. A loaded machine's X server
# sometimes refuses the GL window; the run is then tried again on another new server, three times in all.
set -u
screen="$1"
shift
. "$(dirname "$0")/x-server.sh"
out="$(mktemp)"
xlog="$(mktemp)"
trap 'stop_x_server; rm -f "$out" "$xlog"' EXIT
rc=1
for attempt in 1 2 3; do
    start_x_server "$screen" "$xlog" || exit 1
    DISPLAY="$x_display" "$@" 2>&1 | tee "$out"
    rc=${PIPESTATUS[0]}
    # A server that went away takes its clients with it, some without a word (a write to its closed connection
    # kills the writer): a red run says so.
    if [ "$rc" -ne 0 ] && ! kill -0 "$x_server_pid" 2>/dev/null; then
        echo "xvfb-run-test: the X server $x_display had ended during the run:"
        tail -n 40 "$xlog"
    fi
    stop_x_server
    if [ "$rc" -eq 0 ] || ! grep -q "Failed creating window" "$out"; then
        break
    fi
    [ "$attempt" -lt 3 ] && echo "xvfb-run-test: the X server gave no window; again on a new server"
done
exit "$rc"
