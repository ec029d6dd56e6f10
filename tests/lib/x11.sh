# shellcheck shell=bash
# X server helpers for the scripts that drive a window: an Xvfb server of
# the script's own, waiting for a condition, looking windows up by title,
# and choosing a file in a dialog.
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

# Opens a dialog with a key and confirms it with a name typed into its
# name box: presses KEY for WINDOW, which has the focus, waits for a
# visible window titled TITLE, gives it the focus, types NAME and Return,
# waits for the dialog to close and gives WINDOW the focus back. Each wait
# is up to SECONDS (default 20). What a loaded machine does now and then
# is met once each: a key that arrives while the toolkit is still giving
# the focus back from the last dialog is dropped, so with no dialog after
# half the time the key is pressed once more; and the name box's
# completion list takes the first Return, so a dialog still open after the
# wait gets a second one. SETTLE seconds (default none) pass between the
# dialog's focus and the typing, for a toolkit that gives the name box the
# focus only once the dialog has settled, which shows nowhere on X (wine).
# Fails with the reason on stderr.
# Usage: choose [-t SECONDS] [-s SETTLE] WINDOW KEY TITLE NAME
choose() {
    local seconds=20 settle=
    while [ $# -gt 4 ]; do
        case $1 in
            -t) seconds=$2 ;;
            -s) settle=$2 ;;
            *) break ;;
        esac
        shift 2
    done
    local window=$1 key=$2 title="^$3\$" name=$4
    xdotool key "$key"
    if ! wait_for -t $((seconds / 2)) has_window "$title"; then
        xdotool windowfocus --sync "$window"
        xdotool key "$key"
        wait_for -t "$seconds" has_window "$title" || { echo "no '$3' dialog after $key" >&2; return 1; }
    fi
    xdotool windowfocus --sync "$(visible_window "$title")"
    if [ -n "$settle" ]; then sleep "$settle"; fi
    xdotool type --delay 40 "$name"
    xdotool key Return
    if ! wait_for -t "$seconds" no_window "$title"; then
        xdotool key Return
        wait_for -t "$seconds" no_window "$title" || { echo "the '$3' dialog did not close" >&2; return 1; }
    fi
    xdotool windowfocus --sync "$window"
}
