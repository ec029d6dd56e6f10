#!/usr/bin/env bash
# End to end: the real program in a real X server of its own (Xvfb), driven
# by the keyboard alone through xdotool.
#
# Usage: e2e_xvfb.sh BINDIR SAMPLE
#   BINDIR  the folder of Tindrel2, tindrel2-convert and the templates
#   SAMPLE  a raw sample to convert
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/x11.sh
. "$(dirname "$0")/../lib/x11.sh"

bindir=$(cd "$1" && pwd)
sample=$2
for tool in Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done

# In a sanitized build: the X keyboard library strndup()s names that are
# not NUL-terminated, which strndup allows and the strict check does not.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
    export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-x11.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -s "$work/app.log" ] && { echo "--- program output"; cat "$work/app.log"; }
    exit 1
}

# A display of its own; every wait below is up to 20 s.
start_xvfb -t 20 "$work" -screen 0 1024x768x24 -noreset || exit 1
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The programs and templates in a folder of this test's own, where their
# runs keep their scratch file apart from other tests'. The program starts
# in the folder of the run, so the dialogs open there.
mkdir "$work/app" "$work/run"
cp "$bindir/Tindrel2" "$bindir/tindrel2-convert" "$bindir"/[1-4]Template.pch "$work/app/"
bindir=$work/app
cp "$sample" "$work/run/drum.raw"
(cd "$work/run" && exec "$bindir/Tindrel2") >"$work/app.log" 2>&1 &
app_pid=$!

wait_for -t 20 has_window '^Tindrel2 - 1\.2$' || fail "no window titled 'Tindrel2 - 1.2'"
window=$(visible_window '^Tindrel2 - 1\.2$')
[ "$(xdotool getwindowname "$window")" = "Tindrel2 - 1.2" ] || fail "window title"
geometry=$(xwininfo -id "$window")
width=$(awk '/^ *Width:/ {print $2}' <<<"$geometry")
height=$(awk '/^ *Height:/ {print $2}' <<<"$geometry")
[ "$width" = 336 ] && [ "$height" = 388 ] || fail "client size ${width}x$height, not 336x388"
echo "window: 'Tindrel2 - 1.2', client ${width}x$height"

xdotool windowfocus --sync "$window"

choose -t 20 "$window" alt+i Open drum.raw || fail "choosing the input"
echo "input chosen with Alt+I"
choose -t 20 "$window" alt+o 'Save As' song || fail "choosing the output"
echo "output chosen with Alt+O ('song', completed to song.pch)"

xdotool key d
outputs=("$work/run/1song.pch" "$work/run/2song.pch" "$work/run/3song.pch" "$work/run/4song.pch")
all_written() { for f in "${outputs[@]}"; do [ -s "$f" ] || return 1; done; }
wait_for -t 20 all_written || fail "D wrote no four outputs: $(ls "$work/run")"
# The converter makes the same patches of the same sample.
mkdir "$work/check"
"$bindir/tindrel2-convert" "$work/run/drum.raw" "$work/check/song.pch" >/dev/null || fail "tindrel2-convert"
for j in 1 2 3 4; do
    cmp -s "$work/run/${j}song.pch" "$work/check/${j}song.pch" || fail "output $j differs from the converter's"
done
[ ! -e "$work/run/5song.pch" ] || fail "a fifth output"
echo "D: four outputs, the same as the converter's"

xdotool key x
# Ended: gone, or a zombie waiting for this script to collect its status.
ended() { local state; state=$(ps -o stat= -p "$app_pid" 2>/dev/null) || return 0; [[ $state == Z* ]]; }
wait_for -t 20 ended || fail "the program still runs after X"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "X: the program ended with status 0"
