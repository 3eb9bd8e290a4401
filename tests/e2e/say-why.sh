#!/usr/bin/env bash
# What a red end-to-end run tells of itself, so that its cause is known from its output alone: the windows the X
# server of DISPLAY holds (the tree with titles, and who has the keyboard), whether the program still runs and
# where its threads wait (gdb's stacks of it and of what it started), and the end of its log, Console.RTF.
# Sourced by the scripts, whose failure path calls say_why; run as a program by the C++ harnesses
# (tests/support/SayWhy.cpp) with the same arguments. Every look has a time limit and a number of lines: a
# server or a program that hangs must not hang the report too, nor bury the failure's own line.
#
# say_why PID FOLDER: the program's process (its children too; none when empty) and its game folder (none when
# empty).
kSayWhyLookLimit=60
kSayWhyTreeLines=120
kSayWhyStackLines=150
kSayWhyLogLines=60
kSayWhyProcesses=4

# _say_why_descendants PID: PID and the processes it started, theirs too, one a line.
_say_why_descendants() {
    local child
    echo "$1"
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        _say_why_descendants "$child"
    done
}

_say_why_windows() {
    local tries tree
    echo "--- the windows of the X server $DISPLAY (titles in quotes; the top of each stack first)"
    # The tree is walked as a search is, and dies as one does when a window goes away meanwhile.
    for tries in 1 2 3; do
        tree="$(timeout -k 2 "$kSayWhyLookLimit" xwininfo -root -tree 2>&1)" && break
        sleep 0.2
    done
    # The nameless 1x1 windows a toolkit keeps under each of its own tell nothing.
    grep -v '(has no name): ()  1x1+' <<<"$tree" | grep -v '^ *[0-9]* child\(ren\)\?:$' | head -n "$kSayWhyTreeLines"
    # Without a window manager the focus is often the pointer's root (1), which xdotool calls a bug.
    echo "keyboard focus: $(timeout -k 2 "$kSayWhyLookLimit" xdotool getwindowfocus -f 2>/dev/null | head -n 1)" \
        "'$(timeout -k 2 "$kSayWhyLookLimit" xdotool getwindowfocus getwindowname 2>/dev/null | head -n 1)'"
    timeout -k 2 "$kSayWhyLookLimit" xprop -root _NET_SUPPORTING_WM_CHECK _NET_ACTIVE_WINDOW 2>&1 | head -n 4
}

# What the kernel said of PID (a crash, the out-of-memory killer), when its log may be read: a program that
# ended without a word may have been killed.
_say_why_kernel() {
    local said
    said="$(timeout -k 2 "$kSayWhyLookLimit" dmesg 2>/dev/null | grep -E "\[$1\]|[Pp]rocess $1 " | tail -n 5)"
    [ -n "$said" ] && printf -- '--- the kernel of pid %s:\n%s\n' "$1" "$said"
}

_say_why_program() {
    local pid="$1" processes exe count=0 each
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "--- the program (pid $pid) has ended"
        _say_why_kernel "$pid"
        return
    fi
    processes="$(_say_why_descendants "$pid" | head -n 20)"
    echo "--- the program (pid $pid) runs:"
    # shellcheck disable=SC2086
    ps -o pid,ppid,stat,etime,time,wchan:24,args -p "$(echo $processes | tr ' ' ',')" 2>&1 | cut -c1-200
    if ! command -v gdb >/dev/null; then
        echo "--- no gdb to tell where its threads wait"
        return
    fi
    for each in $processes; do
        exe="$(readlink "/proc/$each/exe" 2>/dev/null)"
        # A shell's stack tells nothing of the program it waits for.
        case "$exe" in '' | */bash | */dash | */sh | */timeout | */setsid) continue ;; esac
        count=$((count + 1))
        [ "$count" -gt "$kSayWhyProcesses" ] && break
        echo "--- where the threads of $each (${exe##*/}) wait"
        # No debuginfod: the report never waits on the network.
        timeout -k 5 "$kSayWhyLookLimit" gdb -nx -batch -iex 'set debuginfod enabled off' -ex 'set pagination off' \
            -ex 'thread apply all bt 25' -p "$each" 2>&1 </dev/null |
            grep -E '^(Thread |#[0-9]|ptrace|Could not attach|warning: process)' | cut -c1-200 |
            head -n "$kSayWhyStackLines"
    done
}

_say_why_log() {
    local log="$1/Console.RTF" lines
    if [ ! -f "$log" ]; then
        echo "--- no Console.RTF in $1"
        return
    fi
    echo "--- the end of $log"
    # The lines without the document's markup ("\cf0 text\par" is "text") and without the car's place, which a
    # driven car writes ten times a second.
    lines="$(tr -d '\r' <"$log" | grep -v '^[{}]' | grep -v 'kxHumanDriver: car at' |
        sed -e 's/^\\cf[0-9]* //' -e 's/\\par}*$//' | tail -n "$kSayWhyLogLines" | cut -c1-240)"
    echo "${lines:-(no lines)}"
}

say_why() {
    local pid="${1:-}" folder="${2:-}"
    echo "=== why: $(date '+%H:%M:%S'), load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)"
    if [ -n "${DISPLAY:-}" ]; then
        _say_why_windows
    else
        echo "--- no X display"
    fi
    [ -n "$pid" ] && _say_why_program "$pid"
    [ -n "$folder" ] && _say_why_log "$folder"
    echo "=== end of why"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    say_why "$@"
fi
