#!/usr/bin/env bash
# Takes the README's picture of the window: runs the program in an Xvfb
# server of its own, converts the example sample through the dialogs, and
# cuts the window out of the server's screen.
#
# Usage: scripts/make-screenshot.sh [BINDIR [OUT.png]]
#   BINDIR  where Tindrel2 and the templates are (default: build/bin)
#   OUT     the picture to write (default: docs/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source-path=SCRIPTDIR source=../tests/lib/x11.sh
. tests/lib/x11.sh

bindir=$(cd "${1:-build/bin}" && pwd)
out=${2:-docs/screenshot.png}
[ -x "$bindir/Tindrel2" ] || { echo "make-screenshot: no $bindir/Tindrel2; build first" >&2; exit 1; }

# A fixed folder, so that the picture shows the same names every time.
work=/tmp/tindrel2-screenshot
rm -rf "$work"
mkdir -p "$work"
xvfb_pid=
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Every wait is up to 20 s; one that runs out ends the script.
wait_or_exit() {
    wait_for -t 20 "$@" || { echo "make-screenshot: timed out waiting for: $*" >&2; exit 1; }
}

# -fbdir keeps the screen in a file, so no image tool is needed.
mkdir "$work/fb"
start_xvfb -t 20 "$work" -screen 0 800x600x24 -fbdir "$work/fb" || exit 1
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

mkdir "$work/Patches"
cp examples/drum.raw "$work/Patches/drum.raw"
(cd "$work/Patches" && exec "$bindir/Tindrel2") >"$work/app.log" 2>&1 &
pids+=($!)
wait_or_exit has_window '^Tindrel2 - [0-9.]*$'
window=$(visible_window '^Tindrel2 - [0-9.]*$')
xdotool windowfocus --sync "$window"

choose_or_exit() {
    choose -t 20 "$window" "$@" || { echo "make-screenshot: choosing $3 in the $2 dialog failed" >&2; exit 1; }
}
choose_or_exit alt+i Open drum.raw
choose_or_exit alt+o 'Save As' drum
xdotool key d
wait_or_exit test -s "$work/Patches/4drum.pch"
# Let the pointer rest outside the window and the screen settle.
xdotool mousemove 0 0
sleep 0.5

geometry=$(xwininfo -id "$window")
read -r x y w h < <(awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                         /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}' <<<"$geometry")
mkdir -p "$(dirname "$out")"
python3 scripts/crop-xwd.py "$work/fb/Xvfb_screen0" "$x" "$y" "$w" "$h" "$out"
echo "Wrote $out (${w}x$h)"
