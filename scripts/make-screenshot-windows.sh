#!/usr/bin/env bash
# Takes the README's picture of the Windows window: runs Tindrel2.exe under
# wine in an Xvfb server and a wine prefix of its own, converts the example
# sample through the dialogs, and cuts the window out of the server's screen.
#
# Usage: scripts/make-screenshot-windows.sh [BINDIR [OUT.png]]
#   BINDIR  where Tindrel2.exe is (default: build-windows/bin)
#   OUT     the picture to write (default: docs/screenshot-windows.png)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source-path=SCRIPTDIR source=../tests/lib/x11.sh
. tests/lib/x11.sh

bindir=$(cd "${1:-build-windows/bin}" && pwd)
out=${2:-docs/screenshot-windows.png}
[ -f "$bindir/Tindrel2.exe" ] || { echo "make-screenshot-windows: no $bindir/Tindrel2.exe; build first" >&2; exit 1; }

# A fixed folder, so that the picture shows the same names every time.
work=/tmp/tindrel2-screenshot-windows
rm -rf "$work"
mkdir -p "$work"
xvfb_pid=
pids=()
cleanup() {
    if [ -d "$work/prefix" ]; then WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Every wait is up to 30 s; one that runs out ends the script.
wait_or_exit() {
    wait_for -t 30 "$@" || { echo "make-screenshot-windows: timed out waiting for: $*" >&2; exit 1; }
}

# A prefix and a home of the picture's own, with the windows drawn as on
# Windows.
# shellcheck source-path=SCRIPTDIR source=../tests/lib/wine.sh
. tests/lib/wine.sh
use_wine "$work/prefix" "$work/home"
make_wineprefix
wine_windows_look
wineserver -w

# The program as unpacked from the zip into C:\Tindrel2, the sample in C:\Patches.
drive=$WINEPREFIX/drive_c
mkdir "$drive/Tindrel2" "$drive/Patches"
cp "$bindir/Tindrel2.exe" templates/[1-4]Template.pch "$drive/Tindrel2/"
cp examples/drum.raw "$drive/Patches/"

# -fbdir keeps the screen in a file, so no image tool is needed.
mkdir "$work/fb"
start_xvfb -t 30 "$work" -screen 0 800x600x24 -nocursor -fbdir "$work/fb" || exit 1

# Started in C:\Patches, so that the dialogs open there.
(cd "$drive/Patches" && exec wine 'C:\Tindrel2\Tindrel2.exe') >"$work/app.log" 2>&1 &
pids+=($!)
wait_or_exit has_window '^Tindrel2 - [0-9.]*$'
window=$(visible_window '^Tindrel2 - [0-9.]*$')
xdotool windowfocus --sync "$window"

choose_or_exit() {
    choose -t 30 -s 0.5 "$window" "$@" || { echo "make-screenshot-windows: choosing $3 in the $2 dialog failed" >&2; exit 1; }
}
choose_or_exit alt+i Open drum.raw
choose_or_exit alt+o 'Save As' drum
xdotool key alt+d
wait_or_exit test -s "$drive/Patches/4drum.pch"
geometry=$(xwininfo -id "$window")
read -r x y w h < <(awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                         /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}' <<<"$geometry")
# The pointer rests on the form's bottom-left margin, away from the
# buttons' frames and inside the form, which keeps the X focus that way
# (the server draws no cursor).
xdotool mousemove $((x + 4)) $((y + h - 4))
sleep 1
mkdir -p "$(dirname "$out")"
python3 scripts/crop-xwd.py "$work/fb/Xvfb_screen0" "$x" "$y" "$w" "$h" "$out"
echo "Wrote $out (${w}x$h)"
