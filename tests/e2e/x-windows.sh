# Sourced by the end-to-end scripts that look for windows on the X server of DISPLAY by their titles. A search
# walks the whole window tree and dies with an X error (BadWindow) when any window on its way goes away
# meanwhile, as a toolkit's short-lived windows and a closing box's do: a search that died says nothing of the
# window asked for, so it is run again until one runs to its end. Every look that a step acts on (a focus, keys,
# a click, a position) names a window found so, within the step's limit.
kXWindowLimit=300

# x_search TITLE [LIMIT]: one search of the visible windows whose title matches TITLE (an extended regular
# expression) that ran to its end; sets x_found to their ids (empty when there are none). Searches that died are
# run again a tenth of a second apart; false when none ran to its end within LIMIT seconds (kXWindowLimit unless
# given).
x_found=""
x_search() {
    local start=$SECONDS out status
    while :; do
        out="$(xdotool search --onlyvisible --name "$1" 2>&1)"
        status=$?
        # A search that finds nothing ends with status 1 and says nothing; one that died says why.
        if [ "$status" -eq 0 ] && [[ "$out" =~ ^[0-9]+($'\n'[0-9]+)*$ ]]; then
            x_found="$out"
            return 0
        fi
        if [ "$status" -eq 1 ] && [ -z "$out" ]; then
            x_found=""
            return 0
        fi
        [ $((SECONDS - start)) -ge "${2:-$kXWindowLimit}" ] && return 1
        sleep 0.1
    done
}

# x_window TITLE [LIMIT [WHILE...]]: prints the id of a visible window whose title matches TITLE, looked for a
# tenth of a second apart until a search names one; false after LIMIT seconds (kXWindowLimit unless given) or,
# with the command WHILE, as soon as it fails (the program that would show the window has ended, say).
x_window() {
    local title="$1" limit="${2:-$kXWindowLimit}" start=$SECONDS
    shift 2 2>/dev/null || shift $#
    while :; do
        if x_search "$title" "$limit" && [ -n "$x_found" ]; then
            echo "${x_found%%$'\n'*}"
            return 0
        fi
        [ $((SECONDS - start)) -ge "$limit" ] && return 1
        [ $# -eq 0 ] || "$@" || return 1
        sleep 0.1
    done
}

# x_gone TITLE [LIMIT]: true once a search that ran to its end finds no visible window whose title matches
# TITLE; false after LIMIT seconds (kXWindowLimit unless given).
x_gone() {
    local start=$SECONDS
    while :; do
        x_search "$1" "${2:-$kXWindowLimit}" && [ -z "$x_found" ] && return 0
        [ $((SECONDS - start)) -ge "${2:-$kXWindowLimit}" ] && return 1
        sleep 0.1
    done
}

# x_origin TITLE: prints the absolute position of the inside of a visible window whose title matches TITLE, as
# "x y": a window found by x_window, asked again when it went away before it told; false when none told within
# kXWindowLimit.
x_origin() {
    local start=$SECONDS id at
    while id="$(x_window "$1")"; do
        at="$(xwininfo -id "$id" 2>/dev/null |
            awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {if (x != "") print x, y}')"
        [ -n "$at" ] && { echo "$at"; return 0; }
        [ $((SECONDS - start)) -ge "$kXWindowLimit" ] && return 1
        sleep 0.1
    done
    return 1
}

# x_root: prints the id of the root window, asked again until the server tells it; false when it has not within
# kXWindowLimit.
x_root() {
    local start=$SECONDS root
    while :; do
        root="$(xwininfo -root 2>/dev/null | awk '/Window id:/ {print $4}')"
        [ -n "$root" ] && { echo "$root"; return 0; }
        [ $((SECONDS - start)) -ge "$kXWindowLimit" ] && return 1
        sleep 0.1
    done
}

# x_stack: prints the ids of the top-level windows, the bottom one first: the window manager's stacking list when
# one runs, else the root's children (xwininfo tells of an X error on a window that went away while it named the
# children, and goes on).
x_stack() {
    if xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | grep -q "window id"; then
        xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*'
    else
        xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | tac
    fi
}
