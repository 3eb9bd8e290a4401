#!/usr/bin/env bash
# The window lookups of the end-to-end scripts (x-windows.sh) on the X server of DISPLAY, while windows come and
# go beside the one looked for (x-window-churn): a search that an X error ended is not taken for an answer. Each
# search that ran to its end names the window that stays, and so does each listing of the stack, until searches
# have died on a passing window a few times (the limit is a last resort for a server on which none ever does).
#
# XWindowsTest.sh CHURN
set -uo pipefail
here="$(dirname "$(realpath "$0")")"
. "$here/x-windows.sh"
churn="$(realpath "$1")"
work="$(mktemp -d)"
churn_pid=""
cleanup() {
    [ -n "$churn_pid" ] && kill "$churn_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "XWindowsTest: $*"
    exit 1
}
readonly kLimit=300 kDeaths=3 kTitle="Steady window"

# xdotool as the helper runs it, each search that died on a passing window counted in a file (the helper's
# search runs in a command substitution of its own).
xdotool() {
    local out status
    out="$(command xdotool "$@" 2>&1)"
    status=$?
    [[ "$out" == *"X Error"* ]] && echo died >>"$work/died"
    [ -n "$out" ] && printf '%s\n' "$out"
    return "$status"
}
died() {
    local count
    count="$(grep -c . "$work/died" 2>/dev/null)"
    echo "${count:-0}"
}

"$churn" "$kTitle" >"$work/churn.out" 2>&1 &
churn_pid=$!
start=$SECONDS
until grep -qx ready "$work/churn.out"; do
    kill -0 "$churn_pid" 2>/dev/null || fail "the churn ended: $(cat "$work/churn.out")"
    [ $((SECONDS - start)) -ge "$kLimit" ] && fail "the churn's window was not there after ${kLimit} s"
    sleep 0.1
done
steady="$(x_window "^$kTitle$")" || fail "no window titled $kTitle"

looks=0
start=$SECONDS
while [ "$(died)" -lt "$kDeaths" ]; do
    [ $((SECONDS - start)) -ge "$kLimit" ] && fail "in ${kLimit} s $(died) searches died on a passing window"
    looks=$((looks + 1))
    x_search "^$kTitle$" "$kLimit" || fail "no search ran to its end"
    [ "$x_found" = "$steady" ] ||
        fail "look $looks: a search named '$x_found' while $steady stood there ($(died) died before)"
    x_stack | grep -qx "0x0*$(printf '%x' "$steady")" || fail "look $looks: the stack lacked $steady"
done
echo "XWindowsTest: $looks looks named the window while $(died) searches died on a passing window"
