#!/usr/bin/env bash
# The Windows converter under wine, with what other users and killed runs
# leave in its way: links, hard links and pipes at the scratch file's name
# and at an output's, a link at a leftover name, names that are no UTF-8,
# a turn held for ever (by turn_holder.exe, which holds it until told),
# runs at once on one name, and copies of standard input that killed runs
# left, one of them named with the number of a live process. One case a
# row: the run refuses, waits with a word and within its bound, or goes
# on; no file it was not asked to write changes, and its status tells
# which.
#   foreign.sh CONVERTER_EXE TURN_HOLDER_EXE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
exe=$1
holder_exe=$2
work=$(mktemp -d)
holder_pid=
cleanup() {
    [[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
status=0
notes=$'private notes'
template=$'Type=91\r\nP0=x\r\nP1=x\r\nP16=15\r\n'
filled=$'Type=91\r\nP0=8\r\nP1=8\r\nP16=15\r\n'

# A fresh case folder: app (four templates), out, victim/notes, sample.raw.
fresh() {
    rm -rf "$work/case"
    mkdir -p "$work/case/app" "$work/case/out" "$work/case/victim"
    c=$work/case
    for j in 1 2 3 4; do printf '%s' "$template" >"$c/app/${j}Template.pch"; done
    printf '%s' "$notes" >"$c/victim/notes"
    head -c 8 /dev/zero | tr '\0' '\020' >"$c/sample.raw"
}
# run [ARGS...]: the converter with the case's templates; $code, $out, $err.
run() {
    code=0
    # Not given the holder's pipe, which must end when the test lets go.
    wine_run "${stdin:-/dev/null}" "$c/run.out" "$c/run.err" "$exe" --templates "$c/app" "$@" 3>&- || code=$?
    out=$(cat "$c/run.out")
    err=$(cat "$c/run.err")
}
# check CASE CONDITION...: says CASE failed unless the test holds.
check() {
    local name=$1
    shift
    if ! "$@"; then
        echo "$name: failed: $* (status $code; stdout: $out; stderr: $err)" >&2
        status=1
    fi
}
notes_kept() { [[ -f $c/victim/notes && $(cat "$c/victim/notes") == "$notes" ]]; }
out_holds() { [[ $(cd "$c/out" && ls -A | tr '\n' ' ') == "$*" ]]; }
set_filled() {
    local j
    out_holds "1x.pch 2x.pch 3x.pch 4x.pch " || return 1
    for j in 1 2 3 4; do [[ $(cat "$c/out/${j}x.pch") == "${filled%$'\n'}" ]] || return 1; done
}
# hold FOLDER [FILE]: turn_holder.exe holds FOLDER's turn (and FILE open)
# until release; its Windows process number in $held.
hold() {
    rm -f "$work/holder.in" "$work/holder.out"
    mkfifo "$work/holder.in"
    wine "$holder_exe" "$@" <"$work/holder.in" >"$work/holder.out" 2>&1 &
    holder_pid=$!
    exec 3>"$work/holder.in"
    held=
    for ((i = 0; i < 3000 && ${#held} == 0; i++)); do
        held=$(sed -n 's/^held \([0-9]*\).*/\1/p' "$work/holder.out")
        [[ -n $held ]] || sleep 0.01
    done
    [[ -n $held ]] || { echo "turn_holder never held: $(cat "$work/holder.out")" >&2; exit 1; }
}
release() {
    exec 3>&-
    wait "$holder_pid" || true
    holder_pid=
}
wine_temp=$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/Temp

# The scratch file's name, taken by a link, a hard link or a pipe: refused
# by name, nothing written through it.
fresh
ln -s "$c/victim/notes" "$c/app/Temp"
run "$c/sample.raw" "$c/out/x"
check scratch-link test "$code" -eq 2
check scratch-link notes_kept
check scratch-link test -L "$c/app/Temp"
check scratch-link out_holds ""
check scratch-link grep -qF "cannot create '$c/app\\Temp': File access denied (a link" "$c/run.err"

fresh
ln "$c/victim/notes" "$c/app/Temp"
run "$c/sample.raw" "$c/out/x"
check scratch-hard-link test "$code" -eq 2
check scratch-hard-link notes_kept
check scratch-hard-link out_holds ""

fresh
mkfifo "$c/app/Temp"
run "$c/sample.raw" "$c/out/x"
check scratch-pipe test "$code" -eq 2
check scratch-pipe out_holds ""

# An output that is a pipe is refused: wine would take the data and lose it.
fresh
mkfifo "$c/out/1x.pch"
run "$c/sample.raw" "$c/out/x"
check output-pipe test "$code" -eq 2
check output-pipe grep -q "cannot create '$c/out/1x.pch'" "$c/run.err"
check output-pipe out_holds "1x.pch "

# The sweep of leftovers never removes what a link leads to.
fresh
ln -s "$c/victim/notes" "$c/out/.2x.pch.partial"
run "$c/sample.raw" "$c/out/x"
check leftover-link test "$code" -eq 0
check leftover-link notes_kept
check leftover-link test -L "$c/out/.2x.pch.partial"

# Names whose bytes are no UTF-8 are refused, never mapped onto one name.
fresh
run "$c/sample.raw" "$c/out/"$'\xff'
check name-not-utf8 test "$code" -eq 2
check name-not-utf8 grep -q "no UTF-8" "$c/run.err"
check name-not-utf8 out_holds ""

# A turn held for ever: said after a few seconds, given up at the bound.
fresh
hold "$c/out"
run --wait 0.5 "$c/sample.raw" "$c/out/x"
check turn-bound test "$code" -eq 2
check turn-bound grep -q "gave up waiting after 0.5 seconds for the turn in the folder '$c/out" "$c/run.err"
check turn-bound out_holds ""
code=0
wine "$exe" --templates "$c/app" "$c/sample.raw" "$c/out/x" </dev/null >"$c/run.out" 2>"$c/run.err" 3>&- &
waiter=$!
for ((i = 0; i < 3000; i++)); do
    grep -q "waiting for the turn in the folder '$c/out" "$c/run.err" && break
    sleep 0.01
done
release
wait "$waiter" || code=$?
out=$(cat "$c/run.out")
err=$(cat "$c/run.err")
check turn-told grep -q "waiting for the turn in the folder '$c/out" "$c/run.err"
check turn-told test "$code" -eq 0
check turn-told set_filled

# Runs at once on one output name, none killed: no run fails, as a run
# that waits opens none of the outputs (a handle of it would make the
# moves of the run in turn fail under wine). A failure of wine itself,
# before the program says a word, is not the program's.
fresh
pids=()
for i in $(seq 1 12); do
    wine "$exe" --templates "$c/app" "$c/sample.raw" "$c/out/x" </dev/null >"$c/run$i.out" 2>"$c/run$i.err" 3>&- &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done
code=0
out=
err=$(cat "$c"/run*.err)
check one-name-at-once test -z "$(grep -h '^tindrel2-convert:' "$c"/run*.err)"
check one-name-at-once set_filled

# Copies of standard input that killed runs left go with the next run
# that makes one, even one named with the number of a live process; a copy
# a live run holds open stays.
fresh
mkdir -p "$wine_temp"
printf 'held' >"$wine_temp/tindrel2-stdin-1-0.tmp"
hold "$c/victim" "$wine_temp/tindrel2-stdin-1-0.tmp"
printf 'left' >"$wine_temp/tindrel2-stdin-$held-0.tmp"
printf 'left' >"$wine_temp/tindrel2-stdin-999999-3.tmp"
stdin=$c/sample.raw run - "$c/out/x"
release
check stdin-copies test "$code" -eq 0
check stdin-copies set_filled
check stdin-copies test -f "$wine_temp/tindrel2-stdin-1-0.tmp"
check stdin-copies test ! -e "$wine_temp/tindrel2-stdin-$held-0.tmp"
check stdin-copies test ! -e "$wine_temp/tindrel2-stdin-999999-3.tmp"
rm -f "$wine_temp/tindrel2-stdin-1-0.tmp"

exit "$status"
