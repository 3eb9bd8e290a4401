#!/usr/bin/env bash
# Two players on one machine, each velvet-run in its own copy of the sample game folder with a settings file
# whose career is started (so the main menu's Multiplayer opens the multiplayer screen), each on a virtual X
# server of its own and played through that server's mouse and keyboard as a person plays (xdotool). Each
# has a game port of its own, and the announcements go to the loopback's broadcast address.
#
# "lan": Hank creates a game; Bob's multiplayer screen lists it and a double click joins it; both lobbies list
# both players; Bob says "hi" and marks himself ready; Hank starts; both load the Deathmatch with the same car
# handles, Hank scores with his key until the tenth point ends the match, and both lobbies list both again.
# Hank starts a second match and leaves it (Escape, then Multiplayer): Bob is back on the multiplayer screen,
# which says that the host left. Hank creates the game again, Bob joins, and in their third match Hank's game
# stops (held, SIGSTOP) with its connection open: Bob gives up on the silent host and is back on the multiplayer
# screen, which says that the host does not answer.
# "service": the same through the game-service stand-in, from the Internet mode: Hank's game is registered,
# listed on Bob's screen after a refresh, joined; Hank leaves, the game leaves the list and Bob is back at the
# multiplayer screen.
#
# What each game did is read from its log, "Console.RTF". Every wait is for a line of a log, a window or a
# server's word that it is ready; beside a busy neighbour each may take ten times as long as alone, and the
# limits are a last resort for a game that went wrong.
set -uo pipefail
. "$(dirname "$0")/players.sh"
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
    stop_players
    rm -rf "$work"
}
trap cleanup EXIT

# The multiplayer screen's Refresh, as a pixel of the window, which covers the X server's screen; the line
# under its list that says why a game ended.
readonly kRefreshButton="660 69"
readonly kStatusLine="600x20+100+490"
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

# start_player ROLE NAME: a copy of the game folder, its settings, and the game on an X server of its own.
start_player() {
    local role="$1" name="$2" dir="$work/$1"
    cp -r "$game/." "$dir/" || return 1
    mkdir -p "$dir/settings"
    "$grs_write" "$dir/settings/VelvetRun.GRS" --career --player "$name" --game "Hank's game" --low-detail \
        "${internet[@]}" || return 1
    start_game "$role" "$dir" "$exe" -M -W2
}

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
        press host Escape || return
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
    send client "the letters of hi" type hi || return
    press client Return || return
    for role in host client; do
        until_logged "$role" "kxNewCarMPSection: chat: Bob: hi" 0 nothing || return
    done
    local bob
    start_match || return
    until_logged host "kxMPScoreMenu: the match is over" 0 press host s || return
    until_logged client "kxMPScoreMenu: the match is over" 0 nothing || return
    local role over
    for role in host client; do
        over="$(first_line "$role" "kxMPScoreMenu: the match is over")"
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
    [ "$(count host "kxMPCreateCar: node [0-9]*: car [0-9]* for player [0-9]*")" -eq 2 ] ||
        report "the host made no two cars"

    # The second match, which Hank leaves.
    local host_mark client_mark
    host_mark="$(lines host)"
    client_mark="$(lines client)"
    start_match "$host_mark" || return
    until_logged host "kxLoadScreen: the match starts .*" "$host_mark" nothing || return
    until_logged client "kxLoadScreen: the match starts .*" "$client_mark" nothing || return
    press host Escape || return
    until_logged host "kxMPScreen: shown (local network)" "$host_mark" open_multiplayer host || return
    until_logged client "kxScriptGame: the connection to the host is lost; the match is over" "$client_mark" \
        nothing || return
    until_logged client "kxMPScreen: says \"The host left the game.\"" "$client_mark" nothing || return
    until_logged client "kxMPScreen: shown (local network)" "$client_mark" nothing || return
    until_shown client "$kStatusLine" host-left 25

    # A third match, in which Hank's game stops without closing its connection (as a frozen machine): Bob
    # gives up on the silent host as the lobby would and is back on the multiplayer screen, which says so.
    host_mark="$(lines host)"
    client_mark="$(lines client)"
    until_logged host "kxMPScreen: the lobby opens (hosting)" "$host_mark" click host $kCreateButton || return
    until_logged client "kxMPScreen: Hank's game is listed" "$client_mark" nothing || return
    until_logged client "kxMPScreen: the lobby opens (joined)" "$client_mark" double_click client $kFirstGameRow ||
        return
    until_logged host "kxNewCarMPSection: player [0-9]* is Bob" "$host_mark" nothing || return
    start_match "$host_mark" || return
    until_logged host "kxLoadScreen: the match starts .*" "$host_mark" nothing || return
    until_logged client "kxLoadScreen: the match starts .*" "$client_mark" nothing || return
    local stopped
    stopped="$(lines client)"
    hold host
    until_logged client "kxScriptGame: the host has sent nothing for [0-9]* s; the match is over" "$stopped" \
        nothing || { release host; return; }
    until_logged client "kxMPScreen: says \"The host does not answer.\"" "$stopped" nothing || { release host; return; }
    until_logged client "kxMPScreen: shown (local network)" "$stopped" nothing || { release host; return; }
    until_shown client "$kStatusLine" host-silent 25
    release host
}
play

if [ "$fail" -ne 0 ]; then
    for role in host client; do
        echo "--- $role"
        say_why_of "$role"
        cat "$work/$role.out" "$work/$role.xvfb.log" 2>/dev/null
    done
    [ "$mode" = service ] && { echo "--- service"; cat "$work/service.log"; }
fi
exit "$fail"
