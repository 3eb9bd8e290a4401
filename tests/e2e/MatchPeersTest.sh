#!/usr/bin/env bash
# Two processes of the match peer over loopback: the host on a free port of its own choosing, then the
# client on that port. Both must pass their own checks, and their logs must agree: the same car handles, the
# client's car driven on the host, the side's score reaching ten, the match over on both.
set -uo pipefail
peer="$1"
work="$(mktemp -d)"
host_pid=""
client_pid=""
cleanup() {
    for pid in $host_pid $client_pid; do
        kill "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

"$peer" --host 0 >"$work/host.log" 2>&1 &
host_pid=$!
port=""
for _ in $(seq 100); do
    port="$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$work/host.log")"
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "the host named no port"
    cat "$work/host.log"
    exit 1
fi
"$peer" --client "$port" >"$work/client.log" 2>&1 &
client_pid=$!

# Each peer gives up on its own after 15 s of waiting; this is the last resort.
wait_for() {
    local pid="$1"
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    return 124
}
wait_for "$client_pid"
client_status=$?
wait_for "$host_pid"
host_status=$?
host_pid=""
client_pid=""

fail=0
report() {
    echo "$1"
    fail=1
}
[ "$host_status" -eq 0 ] || report "the host exited with $host_status"
[ "$client_status" -eq 0 ] || report "the client exited with $client_status"
host_cars="$(grep '^cars ' "$work/host.log")"
client_cars="$(grep '^cars ' "$work/client.log")"
[ -n "$host_cars" ] && [ "$host_cars" = "$client_cars" ] || report "car handles differ: '$host_cars' and '$client_cars'"
# The second car is the client's: on the host it moved by the client's throttle alone.
client_car="$(echo "$host_cars" | cut -d' ' -f3)"
moved="$(sed -n "s/^car $client_car moved \([0-9.]*\)$/\1/p" "$work/host.log")"
[ -n "$moved" ] && awk -v d="$moved" 'BEGIN { exit !(d > 20) }' || report "the client's car moved '$moved' on the host"
for log in host client; do
    grep -qx 'score 10' "$work/$log.log" || report "no score of 10 in the $log's log"
    grep -q 'kxMPScoreMenu: the match is over' "$work/$log.log" || report "the match did not end in the $log's log"
done
if [ "$fail" -ne 0 ]; then
    echo "--- host"; cat "$work/host.log"
    echo "--- client"; cat "$work/client.log"
fi
exit "$fail"
