#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (openbox) managing its windows, as a user's
# desktop does: windows stack as the window manager decides rather than each new one on top. Waits until the
# window manager has taken the display (beside a busy neighbour that can take a long while; the limit is a
# last resort for one that never does), and ends it afterwards.
set -u
. "$(dirname "$0")/say-why.sh"
readonly kStartLimit=300
openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT
start=$SECONDS
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if ! kill -0 "$wm" 2>/dev/null; then
        echo "with-window-manager: openbox ended before it took the display" >&2
        exit 1
    fi
    if [ $((SECONDS - start)) -ge "$kStartLimit" ]; then
        echo "with-window-manager: openbox had not taken the display after ${kStartLimit} s" >&2
        say_why "$wm" ""
        exit 1
    fi
    sleep 0.05
done
"$@"
