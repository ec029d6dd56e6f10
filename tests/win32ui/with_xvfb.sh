#!/usr/bin/env bash
# Runs a command with an X server of its own (Xvfb) for wine to put its
# windows on, and waits for wine to end before the server goes.
#
# Usage: with_xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/x11.sh
. "$(dirname "$0")/../lib/x11.sh"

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

# A display of its own.
start_xvfb -t 20 "$work" -screen 0 1024x768x24 -noreset || exit 1
status=0
"$@" || status=$?
exit "$status"
