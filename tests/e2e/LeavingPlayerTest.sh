#!/usr/bin/env bash
# A player who leaves a network match, seen by the one who stays. Hank hosts and Bob joins on the local
# network, each velvet-run in its own copy of the sample game folder and its own settings (a started career),
# each on a virtual X server of its own with a window manager, played through that server's keyboard and
# mouse (xdotool) as a person plays. In the match Hank holds Tab: the score table lists both players. Bob
# leaves the match as a player does (Escape, then Multiplayer on the main menu). On Hank's screen the game
# says that Bob left, Bob's car goes, and the table Tab shows lists Hank alone; Hank plays the match to its
# end and is back in the lobby. Bob joins again and Hank starts the next match; Bob's game ends while it loads
# (killed). Hank's match starts without waiting for him, says that he left, and Tab lists Hank alone.
#
# The table and the notice are read from Hank's screen (screenshots); what the games did from their logs.
# Every wait is for a line of a log or for the screen to show something; the limits are a last resort for a
# game that went wrong. A step that must land in a phase of a game (the load Bob leaves, the notice on the
# screen) holds that game in the phase (stopped) until it is done, and fails, saying so, when the phase was
# over before. With VR_E2E_SHOTS naming a folder, Hank's screen is kept there at each step.
set -uo pipefail
exe="$(realpath "$1")"
game="$(realpath "$2")"
grs_write="$(realpath "$3")"
window_manager="$(dirname "$(realpath "$0")")/with-window-manager.sh"
work="$(mktemp -d)"
. "$(dirname "$0")/players.sh"
cleanup() {
    stop_players
    rm -rf "$work"
}
trap cleanup EXIT

# Places on the 800 by 600 screen the game covers: the rows of the table Tab shows (one side: its players'
# names from x 100, the first row at y 130 and each further one 30 lower); where the game's notices show.
readonly kFirstTableRow="96x22+96+128"
readonly kSecondTableRow="96x22+96+158"
readonly kNoticeBand="400x40+200+76"

# start_player ROLE NAME: its game folder and settings (a started career), and the game full screen under a
# window manager on an X server of its own.
start_player() {
    local role="$1" name="$2" dir="$work/$1"
    cp -r "$game/." "$dir/" || return 1
    mkdir -p "$dir/settings"
    "$grs_write" "$dir/settings/VelvetRun.GRS" --career --player "$name" --game "Hank's game" --low-detail || return 1
    start_game "$role" "$dir" "$window_manager" "$exe" -M -W2
}

# until_logged_and_shown TEXT BOX NAME AFTER: holds the host's game as soon as its log holds TEXT after its first
# AFTER lines (hold_when_logged) and takes pictures of its screen until the box holds a text. A notice shows for
# six seconds of the game's time, which a hold leaves out: the game is let go between two pictures only until it
# has drawn two more frames, so that the picture shows a frame drawn after the line (the frame that wrote it may
# not have drawn it yet). Run in the background (its report is then its output and its status).
until_logged_and_shown() {
    local start=$SECONDS
    hold_when_logged host "$1" "$4" || { report "the host's log never said '$1'"; return 1; }
    while :; do
        release host
        frames_on host "the line '$1'" || return 1
        hold host
        picture host "leaving-$3" && [ "$(white host "$2")" -gt 30 ] && break
        if [ $((SECONDS - start)) -gt $kStepLimit ] || ! alive host; then
            release host
            report "the host's screen never showed the $3 that its log told ($1)"
            return 1
        fi
    done
    release host
}
# table_rows NAME: the rows of the table Tab shows on the host's screen while the key is held, in `rows`.
rows=0
table_rows() {
    rows=0
    send host "the press of Tab" keydown Tab || return
    if until_shown host "$kFirstTableRow" "leaving-table-$1"; then
        rows=1
        [ "$(white host "$kSecondTableRow")" -gt 30 ] && rows=2
    fi
    send host "the release of Tab" keyup Tab
}

create_game() {
    has host "kxMPScreen: shown (local network)" || return 0
    click host $kCreateButton
}

play() {
    start_player host Hank || { report "the host did not start"; return; }
    start_player client Bob || { report "the client did not start"; return; }
    until_logged host "kxMPScreen: shown (local network)" 0 open_multiplayer host || return
    until_logged host "kxMPScreen: the lobby opens (hosting)" 0 create_game || return
    until_logged client "kxMPScreen: shown (local network)" 0 open_multiplayer client || return
    until_logged client "kxMPScreen: Hank's game is listed" 0 nothing || return
    until_logged client "kxMPScreen: the lobby opens (joined)" 0 double_click client $kFirstGameRow || return
    for role in host client; do
        until_logged "$role" "kxNewCarMPSection: player [0-9]* is Bob" 0 nothing || return
    done
    local bob
    start_match || return
    for role in host client; do
        until_logged "$role" "kxMPCreateCar: node [0-9]*: car [0-9]* for player $bob" 0 nothing || return
    done
    local bobs_car
    bobs_car="$(tr -d '\r' <"$(log_of host)" | sed -n "s/^\\\\cf0 kxMPCreateCar: node [0-9]*: car \([0-9]*\) for player $bob\\\\par\$/\1/p")"

    # Both in the match: Tab lists them both.
    table_rows both
    [ "$rows" -eq 2 ] || report "Hank's table listed $rows players before Bob left"

    # Bob leaves: Escape, and Multiplayer on the main menu.
    local mark
    mark="$(lines client)"
    # Hank's screen is watched from before Bob's leaving, so that the notice is looked for as soon as it is told.
    until_logged_and_shown "kxScriptGame: Bob (player $bob) left the game; car $bobs_car goes" "$kNoticeBand" \
        notice "$(lines host)" >"$work/notice.out" 2>&1 &
    local watcher=$!
    press client Escape || { kill "$watcher" 2>/dev/null; return; }
    until_logged client "kxMPScreen: shown (local network)" "$mark" open_multiplayer client
    local left=$?
    wait "$watcher" || { cat "$work/notice.out"; fail=1; return; }
    [ "$left" -eq 0 ] || return
    table_rows after
    [ "$rows" -eq 1 ] || report "Hank's table listed $rows players after Bob left"

    # Hank plays on to the tenth point; the match ends and Hank is back in the lobby.
    until_logged host "kxMPScoreMenu: the match is over" 0 press host s || return
    mark="$(first_line host "kxMPScoreMenu: the match is over")"
    until_logged host "kxNewCarMPSection: player [0-9]* is Hank" "$mark" nothing || return
    has host "kxNewCarMPSection: player $bob is Bob" "$mark" && report "Bob is back in Hank's lobby"
    [ "$(count host "kxScriptGame: Bob (player $bob) left the game; car [0-9]* goes")" -eq 1 ] ||
        report "Bob's leaving was told more than once"

    # Bob joins Hank's game again, and the next match starts; Bob's game ends while it loads. Hank's game is held
    # (stopped) from the moment its log tells that it starts the match until Bob's game has ended, and Bob's from
    # the moment its log tells the match: neither can leave the load (Bob's goes on without Hank's; on one busy
    # core it was over before a poll of the log had seen its start). Bob's game is killed, which ends it at once (a
    # close it would act on only after its frame; beside a busy neighbour Bob's load was over by then, and Hank's
    # match had started).
    local host_mark client_mark
    host_mark="$(lines host)"
    client_mark="$(lines client)"
    until_logged client "kxMPScreen: the lobby opens (joined)" "$client_mark" double_click client $kFirstGameRow ||
        return
    until_logged host "kxNewCarMPSection: player [0-9]* is Bob" "$host_mark" nothing || return
    client_mark="$(lines client)"
    hold_when_logged client "kxNewCarMPSection: the match is .* with seed .*" "$client_mark" &
    local holder=$!
    hold_when_logged host "kxNewCarMPSection: the match is .* with seed .*" "$host_mark" &
    local host_holder=$!
    start_match "$host_mark" || { kill "$host_holder" 2>/dev/null; release host; return; }
    wait "$host_holder" || { release host; report "Hank's game was not held when its log told the match"; return; }
    if has host "kxLoadScreen: the match starts .*" "$host_mark"; then
        release host
        report "Hank's match had started when his game was held: Bob's leaving would miss the load"
        return
    fi
    wait "$holder" || { release host; report "Bob's log never told the match that Hank started"; return; }
    end_at_once client || { release host; report "Bob's game was still there after it was killed"; return; }
    release host
    if has client "kxLoadScreen: the match starts .*" "$client_mark" ||
        has client "kxLoadScreen: .*; the match is over" "$client_mark"; then
        report "Bob's game had left its load before it ended"
    fi
    until_logged host "kxLoadScreen: player $bob (Bob) left while the match loads" "$host_mark" nothing || return
    until_logged host "kxLoadScreen: the match starts .*" "$host_mark" nothing || return
    local left started
    left="$(first_line host "kxLoadScreen: player $bob (Bob) left while the match loads" "$host_mark")"
    started="$(first_line host "kxLoadScreen: the match starts .*" "$host_mark")"
    [ "$left" -lt "$started" ] || report "Hank's log told Bob's leaving after the match had started"
    until_logged host "kxScriptGame: Bob (player $bob) left the game; car [0-9]* goes" "$host_mark" nothing || return
    table_rows loaded
    [ "$rows" -eq 1 ] || report "Hank's table listed $rows players in the match Bob left as it loaded"
}
play

if [ "$fail" -ne 0 ]; then
    for role in host client; do
        echo "--- $role"
        say_why_of "$role"
        cat "$work/$role.out" "$work/$role.xvfb.log" 2>/dev/null
    done
fi
exit "$fail"
