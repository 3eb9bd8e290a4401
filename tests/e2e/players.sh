# Sourced by the scripts that play two games over the network on one machine: each player's game runs in its
# own copy of the game folder, on a virtual X server of its own, and is driven through that server's mouse and
# keyboard (xdotool) as a person plays. The sourcing script sets `work` (its scratch folder); each player ROLE keeps its display
# in $work/ROLE.display, its game's pid in $work/ROLE.pid, its terminal output in $work/ROLE.out and the count of
# the frames its game has begun in $work/ROLE.frames (the game is velvet-run-frame-counted, which tells them; its
# clock leaves out the time the script held it, and frames drive it while $work/ROLE.paced is there).
. "$(dirname "${BASH_SOURCE[0]}")/x-server.sh"
. "$(dirname "${BASH_SOURCE[0]}")/x-windows.sh"
. "$(dirname "${BASH_SOURCE[0]}")/say-why.sh"

# Places on the 800 by 600 screen the game covers: the main menu's Multiplayer, the multiplayer screen's Create
# button and first game, the lobby's Start.
readonly kMultiplayerItem="230 322"
readonly kCreateButton="490 69"
readonly kFirstGameRow="200 207"
readonly kStartButton="667 566"
readonly kStepLimit=300
readonly kStartLimit=300

# Each run a game port of its own, below the system's range of ephemeral ports (where an outgoing connection of
# another process, two test runs on one machine make many, could hold it); the announcements go to the loopback's
# broadcast address.
ephemeral_ports="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null)" || ephemeral_ports=32768
[[ "$ephemeral_ports" =~ ^[0-9]+$ ]] && [ "$ephemeral_ports" -gt 12000 ] || ephemeral_ports=32768
export VR_GAME_PORT=$((10000 + RANDOM % (ephemeral_ports - 10000)))
export VR_BROADCAST_ADDRESS=127.255.255.255
unset VR_GAME_SERVICE SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
# The software renderer's threads would take every core from the other game.
export LP_NUM_THREADS=1
fail=0

report() {
    echo "$1"
    fail=1
}

# start_game ROLE DIR ARGS...: an X server of ROLE's own and, in DIR with its settings, the command ARGS on it
# (in a process group of its own, so that a window manager started with it goes too). Waits until a window of
# the game shows on the server (true) or the game says it runs without a display; then it is tried again on a
# new server, three times in all.
start_game() {
    local role="$1" dir="$2" attempt game_pid
    shift 2
    for attempt in 1 2 3; do
        start_x_server 800x600x24 "$work/$role.xvfb.log" || return 1
        echo "$x_server_pid" >"$work/$role.xvfb.pid"
        echo "$x_display" >"$work/$role.display"
        rm -f "$dir/Console.RTF" "$work/$role.frames" "$work/$role.paced" "$work/$role.held"
        (cd "$dir" && DISPLAY="$x_display" XDG_CONFIG_HOME="$dir/settings" VR_FRAME_COUNT_FILE="$work/$role.frames" \
            VR_FRAME_PACED_FILE="$work/$role.paced" exec setsid "$@" >"$work/$role.out" 2>&1) &
        game_pid=$!
        echo "$game_pid" >"$work/$role.pid"
        if DISPLAY="$x_display" x_window "Velvet Run" "$kStartLimit" starting "$game_pid" "$role" >/dev/null; then
            frames_on "$role" "its window showed"
            return
        fi
        echo "the $role's game showed no window on $x_display (attempt $attempt)"
        DISPLAY="$x_display" say_why "$game_pid" "$dir"
        kill -- "-$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
        cat "$work/$role.xvfb.log" "$work/$role.out" 2>/dev/null
        stop_x_server
    done
    return 1
}

# starting PID ROLE: the game PID of ROLE is still on its way to a window: it runs and has not found itself
# without a display.
starting() {
    kill -0 "$1" 2>/dev/null && ! grep -q "running headless" "$work/$2.out" 2>/dev/null
}
# say_why_of ROLE: what ROLE's X server shows, where its game waits and what its log said last (say-why.sh).
say_why_of() {
    DISPLAY="$(cat "$work/$1.display" 2>/dev/null)" say_why "$(cat "$work/$1.pid" 2>/dev/null)" "$work/$1"
}

# Ends every player's game (with what shares its process group), then the X servers. A game that is still
# there some seconds after the stop request is killed: one whose window manager went with it at the same
# moment waited for its window's unmapping for ever, and once its X server had gone it spun on the lost
# connection, a core taken from every test after this one.
readonly kStopLimit=30
stop_players() {
    local file groups="" group start
    for file in "$work"/*.pid; do
        [ -f "$file" ] || continue
        case "$file" in
            *.xvfb.pid) ;;
            *)
                groups="$groups $(cat "$file")"
                kill -- "-$(cat "$file")" 2>/dev/null
                ;;
        esac
    done
    start=$SECONDS
    for group in $groups; do
        while kill -0 -- "-$group" 2>/dev/null && [ $((SECONDS - start)) -lt "$kStopLimit" ]; do
            sleep 0.1
        done
        kill -KILL -- "-$group" 2>/dev/null
    done
    for file in "$work"/*.xvfb.pid; do
        [ -f "$file" ] && kill "$(cat "$file")" 2>/dev/null
    done
    wait 2>/dev/null
}

log_of() { echo "$work/$1/Console.RTF"; }
# has ROLE TEXT [AFTER]: the log holds the line TEXT (a basic regular expression) after its first AFTER lines.
has() {
    tail -n +"$((${3:-0} + 1))" "$(log_of "$1")" 2>/dev/null | tr -d '\r' | grep -qx -- "\\\\cf0 $2\\\\par"
}
# count ROLE TEXT: how many lines of the log are TEXT (whole lines, as for `has`).
count() {
    tr -d '\r' <"$(log_of "$1")" 2>/dev/null | grep -cx -- "\\\\cf0 $2\\\\par"
}
# first_line ROLE TEXT [AFTER]: the number of the log's first line after its first AFTER lines that is TEXT; empty
# when none is.
first_line() {
    local at
    at="$(tail -n +"$((${3:-0} + 1))" "$(log_of "$1")" 2>/dev/null | tr -d '\r' | grep -nx -- "\\\\cf0 $2\\\\par" |
        head -1 | cut -d: -f1)"
    [ -n "$at" ] && echo $((at + ${3:-0}))
}
# The number of the log's last line: the document's closing line after it is written over by the next one.
lines() {
    local last
    last="$(grep -n 'par.$' "$(log_of "$1")" 2>/dev/null | tail -1 | cut -d: -f1)"
    echo "${last:-0}"
}
x() {
    local role="$1"
    shift
    DISPLAY="$(cat "$work/$role.display")" xdotool "$@"
}
# nap SECONDS: a wait without a process of its own (a read, with a time limit, from a pipe nothing writes to), or
# a sleep where that pipe is missing.
exec {nap_fd}<> <(:)
nap() {
    read -r -t "$1" -u "$nap_fd" 2>/dev/null
    [ $? -gt 128 ] || sleep "$1"
}
# frames ROLE: sets `frame` to the number of frames ROLE's game has begun (0 before its first).
frame=0
frames() {
    frame=""
    read -r frame 2>/dev/null <"$work/$1.frames"
    [[ "$frame" =~ ^[0-9]+$ ]] || frame=0
}
# frames_on ROLE WHAT [FRAMES]: waits until ROLE's game has begun FRAMES (2 unless given) more frames than it had
# when this was called. The game takes the events that reached it by the end of a frame in the frame after, and
# its count moves at the next frame's start: called after an X event (WHAT) has reached the game, two frames keep
# the next event out of the frame that takes it, however slowly the machine draws. Fails, saying so, when the
# frames stop.
# A game that a step of the script holds (`hold`, in the background) is let go by that step: its frames wait, and
# the event is with its server until then.
frames_on() {
    local role="$1" what="$2" count="${3:-2}" target start=$SECONDS looked=$SECONDS
    frames "$role"
    target=$((frame + count))
    while frames "$role"; [ "$frame" -lt "$target" ]; do
        [ -e "$work/$role.held" ] && return 0
        if [ $((SECONDS - start)) -gt $kStepLimit ]; then
            report "the $role's game began fewer than $count frames in $kStepLimit s after $what (the count stayed at $frame)"
            return 1
        fi
        if [ "$SECONDS" -ne "$looked" ]; then
            alive "$role" || { report "the $role's game ended or lost its display after $what"; return 1; }
            looked=$SECONDS
        fi
        nap 0.01
    done
}
# keyboard_on ROLE WHAT: waits until ROLE's game window has the keyboard focus, which a window manager gives it a
# while after it shows (a busy machine's seconds); without one the focus stays with the pointer's window (it reads
# as the pointer's root or the root), and the pointer is on the game, which covers the screen.
keyboard_on() {
    local role="$1" start=$SECONDS focus name root
    root="$(DISPLAY="$(cat "$work/$role.display")" x_root)" ||
        { report "the $role's X server does not answer"; return 1; }
    while focus="$(x "$role" getwindowfocus -f 2>/dev/null)"; [ "$focus" != 1 ] && [ "$((focus))" != "$((root))" ]; do
        name="$(x "$role" getwindowfocus getwindowname 2>/dev/null)"
        [ "$name" = "Velvet Run" ] && return 0
        if [ $((SECONDS - start)) -gt $kStepLimit ]; then
            report "the $role's game window never had the keyboard for $2 (the focus is with '$name')"
            return 1
        fi
        nap 0.05
    done
}
# send ROLE WHAT XDOTOOL-ARGS...: X events to ROLE's game (xdotool returns once its server has handled them),
# taken in frames of their own; keys once the game has the keyboard.
send() {
    local role="$1" what="$2"
    shift 2
    case "$1" in
        key | keydown | keyup | type) keyboard_on "$role" "$what" || return 1 ;;
    esac
    x "$role" "$@" || { report "xdotool could not send $what to the $role's game"; return 1; }
    frames_on "$role" "$what"
}
# The game's pointer follows the mouse's motion summed over a frame and held to the screen: to the corner first,
# then out to (x, y), each move in a frame of its own (in one, the sum is the corner), and the press and the
# release after them.
click() {
    send "$1" "the move to the corner" mousemove_relative -- -4000 -4000 &&
        send "$1" "the move to ($2, $3)" mousemove_relative "$2" "$3" &&
        send "$1" "the press at ($2, $3)" mousedown 1 &&
        send "$1" "the release at ($2, $3)" mouseup 1
}
# A list takes two presses on a row within its double-click time (a quarter of a second) as a double click, counted
# in the game's own frame times: two frames of a game that draws 4 a second are past it. So frames drive the game's
# clock from a few frames before the first press to the second release ($work/ROLE.paced), 1/60 s each, and the
# presses are one frame apart: the first release goes with the second press (a frame that ends with the button
# down sees its press), and they follow the first press as soon as the count has moved on by one frame. That frame
# has taken the first press, unless it reached the game between a frame's reading of events and its count (a
# moment against a frame's length): then both presses land in one frame, a single click, and the caller tries
# again. One xdotool, started before the first press and fed a line at a time, sends them.
readonly kPacedFrames=6
double_click() {
    local role="$1" at="($2, $3)"
    send "$role" "the move to the corner" mousemove_relative -- -4000 -4000 &&
        send "$role" "the move to $at" mousemove_relative "$2" "$3" || return 1
    # The game's frame time is smoothed over its last frames: a few paced ones first.
    : >"$work/$role.paced"
    frames_on "$role" "the frames' clock" "$kPacedFrames" || { rm -f "$work/$role.paced"; return 1; }
    coproc XDOTOOL { DISPLAY="$(cat "$work/$role.display")" exec stdbuf -oL xdotool - 2>&1; }
    # A write to an xdotool that has ended fails rather than ending this script.
    trap '' PIPE
    fed "$role" "the first press at $at" 1 mousedown 1 &&
        fed "$role" "the first release and the second press at $at" 2 mouseup 1 mousedown 1 &&
        fed "$role" "the second release at $at" 2 mouseup 1
    local sent=$? from="${XDOTOOL[0]:-}" to="${XDOTOOL[1]:-}" pid="${XDOTOOL_PID:-}"
    rm -f "$work/$role.paced"
    # Its input's end ends it.
    [ -n "$to" ] && exec {to}>&-
    [ -n "$from" ] && exec {from}<&-
    [ -n "$pid" ] && wait "$pid" 2>/dev/null
    trap - PIPE
    return "$sent"
}
# fed ROLE WHAT FRAMES EVENTS...: a line of events to the running xdotool (double_click's), then a wait for FRAMES of
# the game (frames_on). Its answer to the round trip after them (getmouselocation) tells that the server has
# passed them to the game.
fed() {
    local role="$1" what="$2" count="$3" answer=""
    shift 3
    printf '%s\ngetmouselocation\n' "$*" >&"${XDOTOOL[1]}" 2>/dev/null &&
        read -r -t "$kStepLimit" -u "${XDOTOOL[0]}" answer
    if [[ "$answer" != x:* ]]; then
        report "xdotool could not send $what to the $role's game${answer:+: $answer}"
        return 1
    fi
    frames_on "$role" "$what" "$count"
}
# A key held for a frame at least.
press() {
    send "$1" "the press of $2" keydown "$2" && send "$1" "the release of $2" keyup "$2"
}
# hold ROLE / release ROLE: stops ROLE's game (and what shares its process group) and lets it go on. A step
# that must land in a phase of a game holds the game there until the step is done: a held game leaves no phase,
# however long the machine takes for the step, and its clock leaves the hold out, so that a phase timed in the
# game's seconds lasts as many of its frames. $work/ROLE.held tells the other steps (frames_on).
hold() {
    : >"$work/$1.held"
    kill -STOP -- "-$(cat "$work/$1.pid")" 2>/dev/null
}
release() {
    kill -CONT -- "-$(cat "$work/$1.pid")" 2>/dev/null
    rm -f "$work/$1.held"
}
# hold_when_logged ROLE TEXT AFTER: holds ROLE's game as soon as its log holds TEXT (a basic regular expression) after
# its first AFTER lines. The log's growth wakes the watcher (tail -F), so the game is held within a moment of the
# line, where a poll of the log beside a busy neighbour took seconds. The log's closing line is written over by the
# next line, whose first bytes the watcher may miss, so TEXT is looked for anywhere in a line. False when the line
# never came within the step limit. Run in the background. The watcher's pid is its own: `$!` in a background
# function names the job started before it (another role's watcher, say), not a process substitution.
hold_when_logged() {
    local feed="$work/watch.$BASHPID" watcher found=1
    rm -f "$feed"
    mkfifo "$feed" || return 1
    timeout "$kStepLimit" tail -n +"$(($3 + 1))" -F "$(log_of "$1")" >"$feed" 2>/dev/null &
    watcher=$!
    grep -q -m1 -- "$2\\\\par" <"$feed" && found=0
    [ "$found" -eq 0 ] && hold "$1"
    kill "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
    rm -f "$feed"
    return "$found"
}
# end_at_once ROLE: kills ROLE's game (a close request would only be acted on after the game's frame, and a
# loading frame may be long) and waits until every process of its group has ended, when their connections
# are closed; false when one is still there after the step limit.
end_at_once() {
    local group start=$SECONDS
    group="$(cat "$work/$1.pid")"
    # Quietly: the shell would tell of its job killed.
    {
        kill -KILL -- "-$group"
        # An ended process stays in the table, as a zombie, until its parent takes its status; its files are
        # closed by then.
        while ps -e -o pgid=,stat= | awk -v g="$group" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'; do
            [ $((SECONDS - start)) -gt $kStepLimit ] && return 1
            sleep 0.05
        done
        wait "$group"
    } 2>/dev/null
    # Its number goes with it: the system gives ended processes' numbers to new ones, and stop_players, ending
    # every game at the end, would signal whatever group has taken the number since (another test's, say).
    rm -f "$work/$1.pid"
    return 0
}
# Whether ROLE's game still runs with its display.
alive() {
    kill -0 "$(cat "$work/$1.pid")" 2>/dev/null && ! grep -q "running headless" "$work/$1.out" 2>/dev/null
}

# until_logged ROLE TEXT AFTER [ACTION...]: does ACTION (on ROLE's game) until the log holds TEXT after line AFTER,
# which is read every 0.1 s: a step that follows the line comes as soon after it as the log can be read. ACTION
# is done again after 2 s and kRetryFrames of the game's frames: a slow game that took it is not sent it twice
# before it could tell (a second click would land on the screen the first one opened).
readonly kRetryFrames=30
until_logged() {
    local role="$1" text="$2" after="$3"
    shift 3
    local start=$SECONDS acted="" acted_frame=0
    while ! has "$role" "$text" "$after"; do
        if [ $((SECONDS - start)) -gt $kStepLimit ]; then
            report "the $role's log never said '$text'"
            return 1
        fi
        alive "$role" || { report "the $role's game ended or lost its display"; return 1; }
        if [ $# -gt 0 ] && { [ -z "$acted" ] ||
            { [ $((SECONDS - acted)) -ge 2 ] && frames "$role" && [ "$frame" -ge $((acted_frame + kRetryFrames)) ]; }; }; then
            "$@" || return 1
            acted=$SECONDS
            frames "$role"
            acted_frame=$frame
        fi
        sleep 0.1
    done
}
nothing() { :; }

# picture ROLE NAME: ROLE's screen in $work/ROLE.png; with VR_E2E_SHOTS naming a folder, a copy there as NAME.png.
picture() {
    import -display "$(cat "$work/$1.display")" -window root "$work/$1.png" 2>/dev/null || return 1
    if [ -n "${VR_E2E_SHOTS:-}" ]; then
        cp "$work/$1.png" "$VR_E2E_SHOTS/$2.png"
    fi
}
# white ROLE BOX [FUZZ]: how many pixels of the box (WxH+X+Y) of ROLE's last picture are white, as the game's
# texts are, within FUZZ percent (6 unless given: a small font's strokes are mostly grey at their edges).
white() {
    convert "$work/$1.png" -crop "$2" +repage -fuzz "${3:-6}%" -fill black +opaque white -fill white -opaque white \
        -format "%[fx:round(mean*w*h)]" info: 2>/dev/null || echo 0
}
# until_shown ROLE BOX NAME [FUZZ]: takes pictures of ROLE's screen until the box holds a text (the limit as for a
# log).
until_shown() {
    local start=$SECONDS
    while :; do
        picture "$1" "$3" && [ "$(white "$1" "$2" "${4:-6}")" -gt 30 ] && return 0
        if [ $((SECONDS - start)) -gt $kStepLimit ]; then
            report "the $1's screen never showed $3"
            return 1
        fi
        alive "$1" || { report "the $1's game ended"; return 1; }
        sleep 0.5
    done
}

# start_match [AFTER]: Bob's Start marks him ready (pressed again when it took his readiness back: a lobby after
# a match may keep him ready); Hank's starts the match on both machines, as the host's log tells after its line
# AFTER (0: from the start). Sets `bob`, Bob's latest player number in the host's log.
start_match() {
    local after="${1:-0}" mark
    bob="$(tr -d '\r' <"$(log_of host)" |
        sed -n 's/^\\cf0 kxNewCarMPSection: player \([0-9]*\) is Bob\\par$/\1/p' | tail -1)"
    mark="$(lines host)"
    click client $kStartButton || return 1
    until_logged host "kxNewCarMPSection: player $bob is \(ready\|not ready\)" "$mark" nothing || return 1
    if ! has host "kxNewCarMPSection: player $bob is ready" "$mark"; then
        mark="$(lines host)"
        click client $kStartButton || return 1
        until_logged host "kxNewCarMPSection: player $bob is ready" "$mark" nothing || return 1
    fi
    until_logged host "kxNewCarMPSection: the match is .* with seed .*" "$after" click host $kStartButton || return 1
}
open_multiplayer() { click "$1" $kMultiplayerItem; }
