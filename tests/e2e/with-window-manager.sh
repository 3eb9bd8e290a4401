#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (openbox) managing its windows, as a user's
# desktop does: windows stack as the window manager decides rather than each new one on top. Waits until the
# window manager has taken the display, and ends it afterwards.
set -u
openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT
for _ in $(seq 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
        break
    fi
    if ! kill -0 "$wm" 2>/dev/null; then
        echo "with-window-manager: openbox did not start" >&2
        exit 1
    fi
    sleep 0.05
done
"$@"
