#!/usr/bin/env bash
# Two players on one machine, each velvet-run in its own copy of the sample game folder with a settings file
# whose career is started (so the main menu's Multiplayer opens the multiplayer screen), each on a virtual X
# server of its own and played through that server's mouse and keyboard as a person plays (xdotool). Each
# has a game port of its own, and the announcements go to the loopback's broadcast address.
#
# "lan": Hank creates a game; Bob's multiplayer screen lists it and a double click joins it; both lobbies list
# both players; Bob says "hi" and marks himself ready; Hank starts; both load the Deathmatch with the same car
# handles, Hank scores with his key until the tenth point ends the match, and both lobbies list both again.
# "service": the same through the game-service stand-in, from the Internet mode: Hank's game is registered,
# listed on Bob's screen after a refresh, joined; Hank leaves, the game leaves the list and Bob is back at the
# multiplayer screen.
#
# What each game did is read from its log, "Console.RTF". Every wait is for a line of a log, a window or a
# server's word that it is ready; beside a busy neighbour each may take ten times as long as alone, and the
# limits are a last resort for a game that went wrong.
set -uo pipefail
. "$(dirname "$0")/x-server.sh"
exe="$(realpath "$1")"
game="$(realpath "$2")"
grs_write="$(realpath "$3")"
mode="$4"
service_tool="${5:-}"
work="$(mktemp -d)"
pids=""
cleanup() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The picture's pixel at (x, y): the window covers the X server's screen of the same size.
readonly kMultiplayerItem="230 322"
readonly kCreateButton="490 69"
readonly kRefreshButton="660 69"
readonly kFirstGameRow="200 207"
readonly kStartButton="667 566"
readonly kStepLimit=300
readonly kStartLimit=300

export VR_GAME_PORT=$((20000 + RANDOM % 20000))
export VR_BROADCAST_ADDRESS=127.255.255.255
unset VR_GAME_SERVICE SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
# The software renderer's threads would take every core from the other game.
export LP_NUM_THREADS=1
internet=()
if [ "$mode" = service ]; then
    "$service_tool" 0 >"$work/service.log" 2>&1 &
    pids="$pids $!"
    service_port=""
    start=$SECONDS
    while [ $((SECONDS - start)) -lt "$kStartLimit" ]; do
        service_port="$(sed -n 's/^game-service listening on port \([0-9][0-9]*\)$/\1/p' "$work/service.log")"
        [ -n "$service_port" ] && break
        sleep 0.1
    done
    [ -n "$service_port" ] || { echo "the game service did not start"; cat "$work/service.log"; exit 1; }
    export VR_GAME_SERVICE="127.0.0.1:$service_port"
    internet=(--internet)
fi

fail=0
report() {
    echo "$1"
    fail=1
}

# start_player ROLE NAME: a copy of the game folder, its settings, an X server, the game. A game that did not
# show its own window on that server (it found no display and runs headless) is started again on a new
# server, three times.
start_player() {
    local role="$1" name="$2" dir="$work/$1" attempt game_pid start
    cp -r "$game/." "$dir/" || return 1
    mkdir -p "$dir/settings"
    "$grs_write" "$dir/settings/VelvetRun.GRS" --career --player "$name" --game "Hank's game" --low-detail \
        "${internet[@]}" || return 1
    for attempt in 1 2 3; do
        start_x_server 800x600x24 "$work/$role.xvfb.log" || return 1
        pids="$pids $x_server_pid"
        echo "$x_display" >"$work/$role.display"
        rm -f "$dir/Console.RTF"
        (cd "$dir" && DISPLAY="$x_display" XDG_CONFIG_HOME="$dir/settings" exec "$exe" -M -W2 >"$work/$role.out" 2>&1) &
        game_pid=$!
        pids="$pids $game_pid"
        echo "$game_pid" >"$work/$role.pid"
        # Either its own window shows on the server or it says it runs without a display.
        start=$SECONDS
        while [ $((SECONDS - start)) -lt "$kStartLimit" ] && kill -0 "$game_pid" 2>/dev/null; do
            grep -q "running headless" "$work/$role.out" && break
            x "$role" search --onlyvisible --pid "$game_pid" >/dev/null 2>&1 && return 0
            sleep 0.1
        done
        kill "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
        echo "the $role's game showed no window on $x_display (attempt $attempt)"
        cat "$work/$role.xvfb.log" "$work/$role.out" 2>/dev/null
        stop_x_server
    done
    return 1
}

log_of() { echo "$work/$1/Console.RTF"; }
# has ROLE TEXT [AFTER]: the log holds the line TEXT (a basic regular expression) after its first AFTER lines.
has() {
    tail -n +"$((${3:-0} + 1))" "$(log_of "$1")" 2>/dev/null | tr -d '\r' | grep -qx -- "\\\\cf0 $2\\\\par"
}
lines() { wc -l <"$(log_of "$1")" 2>/dev/null || echo 0; }

x() {
    local role="$1"
    shift
    DISPLAY="$(cat "$work/$role.display")" xdotool "$@"
}
# The game's pointer moves by the mouse's motion, from where it is: to the corner first, then out to (x, y),
# each move in a frame of its own.
click() {
    x "$1" mousemove_relative -- -4000 -4000
    sleep 0.2
    x "$1" mousemove_relative "$2" "$3"
    sleep 0.2
    x "$1" mousedown 1
    sleep 0.2
    x "$1" mouseup 1
}
# Two clicks within the list's quarter of a second, each held long enough for a frame to see it.
double_click() {
    x "$1" mousemove_relative -- -4000 -4000
    sleep 0.2
    x "$1" mousemove_relative "$2" "$3"
    sleep 0.2
    x "$1" mousedown 1 sleep 0.06 mouseup 1 sleep 0.06 mousedown 1 sleep 0.06 mouseup 1
}
press() {
    x "$1" keydown "$2"
    sleep 0.2
    x "$1" keyup "$2"
}

# until ROLE TEXT AFTER ACTION...: does ACTION every 2 s until the log holds TEXT after line AFTER.
until_logged() {
    local role="$1" text="$2" after="$3"
    shift 3
    local start=$SECONDS
    while ! has "$role" "$text" "$after"; do
        if [ $((SECONDS - start)) -gt $kStepLimit ]; then
            report "the $role's log never said '$text'"
            return 1
        fi
        if ! kill -0 "$(cat "$work/$role.pid")" 2>/dev/null; then
            report "the $role's game ended"
            return 1
        fi
        if grep -q "running headless" "$work/$role.out"; then
            report "the $role's game lost its display"
            return 1
        fi
        [ $# -gt 0 ] && "$@"
        sleep 2
    done
}
nothing() { :; }
open_multiplayer() { click "$1" $kMultiplayerItem; }
create_game() {
    has host "kxMPScreen: shown (local network)" || has host "kxMPScreen: shown (game service)" || return 0
    click host $kCreateButton
}

play() {
    start_player host Hank || { report "the host did not start"; return; }
    start_player client Bob || { report "the client did not start"; return; }
    local shown="kxMPScreen: shown (local network)"
    [ "$mode" = service ] && shown="kxMPScreen: shown (game service)"
    until_logged host "$shown" 0 open_multiplayer host || return
    until_logged host "kxMPScreen: the lobby opens (hosting)" 0 create_game || return
    until_logged client "$shown" 0 open_multiplayer client || return
    if [ "$mode" = service ]; then
        until_logged client "kxMPScreen: Hank's game is listed" 0 click client $kRefreshButton || return
    else
        until_logged client "kxMPScreen: Hank's game is listed" 0 nothing || return
    fi
    until_logged client "kxMPScreen: the lobby opens (joined)" 0 double_click client $kFirstGameRow || return
    for role in host client; do
        until_logged "$role" "kxNewCarMPSection: player [0-9]* is Hank" 0 nothing || return
        until_logged "$role" "kxNewCarMPSection: player [0-9]* is Bob" 0 nothing || return
    done
    if [ "$mode" = service ]; then
        # Hank leaves: the game leaves the service's list and Bob is sent back.
        local before
        before="$(lines client)"
        press host Escape
        until_logged host "$shown" 1 nothing || return
        until_logged client "$shown" "$before" nothing || return
        # The lobby takes its game off the list as it goes, after the screen has changed.
        local start=$SECONDS
        until grep -q "game-service: /Game_DestroyHost.php" "$work/service.log"; do
            [ $((SECONDS - start)) -ge "$kStepLimit" ] && break
            sleep 0.1
        done
        for page in CreateHost UpdateHost GetHosts HostAddress DestroyHost; do
            grep -q "game-service: /Game_$page.php" "$work/service.log" || report "the service saw no $page"
        done
        return
    fi
    x client type hi
    press client Return
    for role in host client; do
        until_logged "$role" "kxNewCarMPSection: chat: Bob: hi" 0 nothing || return
    done
    # Bob's Start marks him ready (a second press would take it back).
    local bob
    bob="$(tr -d '\r' <"$(log_of host)" | sed -n 's/^\\cf0 kxNewCarMPSection: player \([0-9]*\) is Bob\\par$/\1/p' | head -1)"
    click client $kStartButton
    until_logged host "kxNewCarMPSection: player $bob is ready" 0 nothing || return
    until_logged host "kxNewCarMPSection: the match is .* with seed .*" 0 click host $kStartButton || return
    until_logged host "kxMPScoreMenu: the match is over" 0 press host s || return
    until_logged client "kxMPScoreMenu: the match is over" 0 nothing || return
    local role over
    for role in host client; do
        over="$(grep -n "the match is over" "$(log_of "$role")" | head -1 | cut -d: -f1)"
        until_logged "$role" "kxNewCarMPSection: player [0-9]* is Hank" "$over" nothing || return
        until_logged "$role" "kxNewCarMPSection: player [0-9]* is Bob" "$over" nothing || return
    done
    # One match on both machines: the same script and seed, the same car handles for the same players.
    for what in "kxNewCarMPSection: the match is .*" "kxMPCreateCar: node [0-9]*: car [0-9]* for player [0-9]*"; do
        local on_host on_client
        on_host="$(grep -o -- "$what" "$(log_of host)" | sort)"
        on_client="$(grep -o -- "$what" "$(log_of client)" | sort)"
        [ -n "$on_host" ] && [ "$on_host" = "$on_client" ] ||
            report "the machines differ: host '$on_host', client '$on_client'"
    done
    [ "$(grep -c "kxMPCreateCar: node [0-9]*: car" "$(log_of host)")" -eq 2 ] || report "the host made no two cars"
}
play

if [ "$fail" -ne 0 ]; then
    for role in host client; do
        echo "--- $role"
        grep -v '^[{}]' "$(log_of "$role")" 2>/dev/null | tail -60
        echo "(display $(cat "$work/$role.display" 2>/dev/null))"
        cat "$work/$role.out" "$work/$role.xvfb.log" 2>/dev/null
    done
    [ "$mode" = service ] && { echo "--- service"; cat "$work/service.log"; }
fi
exit "$fail"
