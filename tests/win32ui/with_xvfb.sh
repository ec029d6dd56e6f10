#!/usr/bin/env bash
# Runs a command with an X server of its own (Xvfb) for wine to put its
# windows on, and waits for wine to end before the server goes.
#
# Usage: with_xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail

command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed (scripts/install-deps.sh)"; exit 1; }
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    # Wine's desktop process holds the display until the wine server ends.
    wineserver -w 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
status=0
"$@" || status=$?
exit "$status"
