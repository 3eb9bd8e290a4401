#!/usr/bin/env bash
# Two processes of the lobby peer, each the whole game headless in its own copy of the sample game folder,
# on a game port of their own: "lan" finds the host by its announcements on the loopback, joins, chats,
# readies, plays the match and returns to the lobby; "service" lists, joins and leaves the game through the
# game-service stand-in. Both must pass their own checks and their lines must agree.
set -uo pipefail
peer="$1"
mode="$2"
service_tool="${3:-}"
work="$(mktemp -d)"
pids=""
cleanup() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

export VR_GAME_PORT=$((20000 + RANDOM % 20000))
export VR_BROADCAST_ADDRESS=127.255.255.255
unset VR_GAME_SERVICE
if [ "$mode" = service ]; then
    "$service_tool" 0 >"$work/service.log" 2>&1 &
    pids="$pids $!"
    service_port=""
    for _ in $(seq 100); do
        service_port="$(sed -n 's/^game-service listening on port \([0-9][0-9]*\)$/\1/p' "$work/service.log")"
        [ -n "$service_port" ] && break
        sleep 0.1
    done
    [ -n "$service_port" ] || { echo "the game service did not start"; cat "$work/service.log"; exit 1; }
    export VR_GAME_SERVICE="127.0.0.1:$service_port"
fi

"$peer" --host >"$work/host.log" 2>&1 &
host_pid=$!
pids="$pids $host_pid"
"$peer" --client >"$work/client.log" 2>&1 &
client_pid=$!
pids="$pids $client_pid"

# Each peer gives up on its own; this is the last resort.
wait_for() {
    local pid="$1"
    for _ in $(seq 4500); do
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

fail=0
report() {
    echo "$1"
    fail=1
}
expect() {
    grep -qx "$2" "$work/$1.log" || report "no '$2' in the $1's log"
}
[ "$host_status" -eq 0 ] || report "the host exited with $host_status"
[ "$client_status" -eq 0 ] || report "the client exited with $client_status"
expect client "listed Hank's game"
expect host "players Hank Bob"
expect client "players Hank Bob"
if [ "$mode" = lan ]; then
    expect host "chat Bob: hi"
    expect client "ready"
    host_cars="$(grep '^cars ' "$work/host.log")"
    client_cars="$(grep '^cars ' "$work/client.log")"
    [ -n "$host_cars" ] && [ "$host_cars" = "$client_cars" ] || report "car handles differ: '$host_cars' and '$client_cars'"
    for side in host client; do
        expect "$side" "the match is over"
        expect "$side" "back in the lobby: Hank Bob"
    done
else
    expect host "left the lobby"
    expect client "back at the multiplayer screen"
    for page in CreateHost UpdateHost GetHosts HostAddress DestroyHost; do
        grep -q "game-service: /Game_$page.php" "$work/service.log" || report "the service saw no $page"
    done
fi
if [ "$fail" -ne 0 ]; then
    echo "--- host"; grep -v '^\[' "$work/host.log" | tail -80
    echo "--- client"; grep -v '^\[' "$work/client.log" | tail -80
    [ "$mode" = service ] && { echo "--- service"; cat "$work/service.log"; }
fi
exit "$fail"
