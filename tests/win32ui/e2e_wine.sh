#!/usr/bin/env bash
# End to end: Tindrel2.exe under wine on the X server of with_xvfb.sh,
# driven by the keyboard alone through xdotool.
#
# Usage: e2e_wine.sh BINDIR SAMPLE
#   BINDIR  the folder of Tindrel2.exe, tindrel2-convert.exe and the templates
#   SAMPLE  a raw sample to convert
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/x11.sh
. "$(dirname "$0")/../lib/x11.sh"

bindir=$(cd "$1" && pwd)
sample=$2
for tool in wine xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY (run through with_xvfb.sh)"; exit 1; }

work=$(mktemp -d)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -s "$work/app.log" ] && { echo "--- program output"; cat "$work/app.log"; }
    exit 1
}

# Every wait below is up to 30 s.
# The program starts in the folder of the run, so the dialogs open there.
mkdir "$work/run"
cp "$sample" "$work/run/drum.raw"
(cd "$work/run" && exec wine "$bindir/Tindrel2.exe") >"$work/app.log" 2>&1 &
app_pid=$!

wait_for -t 30 has_window '^Tindrel2 - 1\.2$' || fail "no window titled 'Tindrel2 - 1.2'"
window=$(visible_window '^Tindrel2 - 1\.2$')
geometry=$(xwininfo -id "$window")
width=$(awk '/^ *Width:/ {print $2}' <<<"$geometry")
height=$(awk '/^ *Height:/ {print $2}' <<<"$geometry")
# Without a window manager wine draws no frame: the X window is the client area.
[ "$width" = 336 ] && [ "$height" = 388 ] || fail "client size ${width}x$height, not 336x388"
echo "window: 'Tindrel2 - 1.2', client ${width}x$height"
xdotool windowfocus --sync "$window"

choose -t 30 -s 0.5 "$window" i Open drum.raw || fail "choosing the input"
echo "input chosen with I"
choose -t 30 -s 0.5 "$window" o 'Save As' song || fail "choosing the output"
echo "output chosen with O ('song', completed to song.pch)"

xdotool key d
outputs=("$work/run/1song.pch" "$work/run/2song.pch" "$work/run/3song.pch" "$work/run/4song.pch")
all_written() { for f in "${outputs[@]}"; do [ -s "$f" ] || return 1; done; }
wait_for -t 30 all_written || fail "D wrote no four outputs: $(ls "$work/run")"
# The converter makes the same patches of the same sample.
mkdir "$work/check"
(cd "$work/check" && wine "$bindir/tindrel2-convert.exe" ../run/drum.raw song.pch) >/dev/null 2>&1 ||
    fail "tindrel2-convert.exe"
for j in 1 2 3 4; do
    cmp -s "$work/run/${j}song.pch" "$work/check/${j}song.pch" || fail "output $j differs from the converter's"
done
[ ! -e "$work/run/5song.pch" ] || fail "a fifth output"
echo "D: four outputs, the same as the converter's"

xdotool key x
ended() { local state; state=$(ps -o stat= -p "$app_pid" 2>/dev/null) || return 0; [[ $state == Z* ]]; }
wait_for -t 30 ended || fail "the program still runs after X"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "X: the program ended with status 0"
