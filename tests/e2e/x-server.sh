# Sourced by the end-to-end scripts: a virtual X server of a run's own. The server takes the first free display
# number itself (-displayfd), so servers that other runs start at the same moment never take the same one, and
# it is waited for until it says it is ready or ends: beside a busy neighbour it may take a long while. It never
# resets (-noreset): by default the server starts over when its last client leaves, and beside a busy neighbour
# that lasts long enough for the next client to be turned away. A game started full screen reads the desktop's
# size over a connection of its own before it opens its window, and that window was refused ("x11 not
# available") on every server of a run.
readonly kXServerStartLimit=300
. "$(dirname "${BASH_SOURCE[0]}")/say-why.sh"

# start_x_server SCREEN LOG: an X server with one screen of SCREEN (e.g. 800x600x24), its messages in LOG. Sets
# x_server_pid and x_display (":N"); fails, having said why, when the server ended or never became ready.
start_x_server() {
    local screen="$1" log="$2" ready start=$SECONDS
    ready="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$ready" 2>"$log" &
    x_server_pid=$!
    x_display=""
    # The number counts once its line is whole: a read between the server's write's bytes would take a part.
    while ! { [ "$(wc -l <"$ready")" -ge 1 ] && grep -q '^[0-9][0-9]*$' "$ready"; }; do
        if ! kill -0 "$x_server_pid" 2>/dev/null; then
            echo "x-server: Xvfb ended before it was ready:"
            cat "$log"
            break
        fi
        if [ $((SECONDS - start)) -ge "$kXServerStartLimit" ]; then
            echo "x-server: Xvfb was not ready after ${kXServerStartLimit} s"
            DISPLAY="" say_why "$x_server_pid" ""
            break
        fi
        sleep 0.1
    done
    [ "$(wc -l <"$ready")" -ge 1 ] && grep -q '^[0-9][0-9]*$' "$ready" && x_display=":$(head -n 1 "$ready")"
    rm -f "$ready"
    if [ -z "$x_display" ]; then
        stop_x_server
        return 1
    fi
}

# Ends the server that start_x_server started, if any.
stop_x_server() {
    if [ -n "${x_server_pid:-}" ]; then
        kill "$x_server_pid" 2>/dev/null
        wait "$x_server_pid" 2>/dev/null
        x_server_pid=""
    fi
}
