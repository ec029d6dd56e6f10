# shellcheck shell=bash
# X server helpers for the scripts that drive a window: an Xvfb server of
# the script's own, waiting for a condition, and looking windows up by title.
# Sourced, not run; the script keeps its own cleanup, which kills $xvfb_pid.

# Starts Xvfb on a free display and exports DISPLAY. Xvfb picks the number
# and writes it to fd 3, here WORKDIR/display; its output goes to
# WORKDIR/xvfb.log. Sets xvfb_pid. Waits up to SECONDS (default 20) for the
# number and fails with the server's log if none comes.
# Usage: start_xvfb [-t SECONDS] WORKDIR [XVFB ARGUMENT...]
start_xvfb() {
    local seconds=20
    if [ "${1:-}" = -t ]; then
        seconds=$2
        shift 2
    fi
    local dir=$1
    shift
    Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local _
    for _ in $(seq $((seconds * 10))); do
        [ -s "$dir/display" ] && break
        # A server that has ended writes no number.
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        echo "FAIL: Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
        return 1
    fi
    DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
    export DISPLAY
}

# Runs COMMAND every 0.1 s, its output discarded, until it succeeds or
# SECONDS (default 20) have passed; fails then.
# Usage: wait_for [-t SECONDS] COMMAND [ARGUMENT...]
wait_for() {
    local seconds=20
    if [ "${1:-}" = -t ]; then
        seconds=$2
        shift 2
    fi
    local _
    for _ in $(seq $((seconds * 10))); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The first visible window whose title matches the regular expression.
visible_window() { xdotool search --onlyvisible --name "$1" | head -n 1; }
has_window() { [ -n "$(visible_window "$1")" ]; }
no_window() { [ -z "$(visible_window "$1")" ]; }
