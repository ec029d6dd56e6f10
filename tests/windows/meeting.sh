#!/usr/bin/env bash
# The Windows converter under wine: runs with template folders of their own
# (one beside the program, the others given with --templates) that write
# the same output names. One is held writing at a moment taken from the
# bytes it wrote (on a pipe: tests/windows/write-hold.cpp) and killed
# outright there, while the others, started meanwhile, wait for their turn.
# After every round the four outputs are whole and all from one run that
# finished, and nothing of the killed run is left beside them. 20 rounds,
# of two runs and of four.
#   meeting.sh CONVERTER_EXE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out" "$work/ref"
awk 'BEGIN { for (i = 0; i < 128; i++) printf "%c", i * 2 }' >"$work/sample.raw"

# Set F's program and the options that give it its templates.
program_of() {
    if [[ $1 -eq 0 ]]; then echo "$work/set0/tindrel2-convert.exe"; else echo "$work/bin$1/tindrel2-convert.exe"; fi
}
options_of() {
    [[ $1 -eq 0 ]] || echo "--templates $work/set$1"
}

declare -A total
for f in 0 1 2 3; do
    mkdir "$work/set$f" "$work/bin$f" "$work/ref/$f"
    cp "$exe" "$(program_of "$f")"
    for j in 1 2 3 4; do
        awk -v f="$f" -v j="$j" 'BEGIN {
            block = "Type=91\r\n"
            for (s = 0; s < 16; s++) block = block "P" s "=64\r\n"
            block = block "P16=15\r\n"
            printf "Set=%d\r\nName=large %d\r\n%s", f, j, block
            for (i = 0; i < 40000; i++) printf "Comment=filler line %d\r\n", i
            printf "%s", block
        }' >"$work/set$f/${j}Template.pch"
    done
    # shellcheck disable=SC2046
    wine_run /dev/null "$work/ref.out" "$work/ref.err" "$(program_of "$f")" $(options_of "$f") "$work/sample.raw" "$work/ref/$f/x" ||
        { echo "the reference run of set $f failed:" >&2; cat "$work/ref.out" "$work/ref.err" >&2; exit 1; }
    total[$f]=$(cat "$work/ref/$f/"[1-4]x.pch | wc -c)
done

status=0
caught=0
rounds=20
for ((round = 0; round < rounds; round++)); do
    runs=$((round % 2 == 0 ? 2 : 4))
    killed=$((round % runs))
    share=$(((round * 37) % 100))
    what="round $round: $runs runs, run $killed killed at $share%"
    # Held once it wrote that share of its outputs' temporary files, so
    # holding the outputs' turn.
    hold_writes "$work" .pch.partial $((total[$killed] * share / 100))
    # shellcheck disable=SC2046
    "${held[@]}" wine "$(program_of "$killed")" $(options_of "$killed") "$work/sample.raw" "$work/out/x" >"$work/victim.log" 2>&1 &
    victim=$! # wine runs the program in the process it was started as
    others=() sets=()
    if wait_held; then
        for ((f = 0; f < runs; f++)); do
            [[ $f -eq $killed ]] && continue
            # shellcheck disable=SC2046
            wine "$(program_of "$f")" $(options_of "$f") "$work/sample.raw" "$work/out/x" >"$work/log$f" 2>&1 &
            others+=($!)
            sets+=("$f")
        done
        # Each of them at its turn: its last line before it is the credit.
        for ((f = 0; f < runs; f++)); do
            [[ $f -eq $killed ]] && continue
            for ((i = 0; i < 3000; i++)); do
                grep -qF "Modified to have some visuals" "$work/log$f" 2>/dev/null && break
                sleep 0.01
            done
        done
        kill -9 "$victim" && caught=$((caught + 1))
    else
        echo "$what: the run was not held writing" >&2
        wait "$victim" 2>/dev/null || true
        echo "it said: $(cat "$work/victim.log")" >&2
        status=1
    fi
    wait "$victim" 2>/dev/null || true
    release_hold
    for i in "${!others[@]}"; do
        ended=0
        wait "${others[$i]}" || ended=$?
        if ((ended > 128 && ended <= 128 + 64)); then
            echo "$what: wine itself died of signal $((ended - 128)) (status $ended) in a run that was not killed" >&2
            status=1
        elif ((ended != 0)); then
            echo "$what: the run of set ${sets[$i]}, not killed, failed with status $ended:" >&2
            cat "$work/log${sets[$i]}" >&2
            status=1
        fi
    done

    from=
    for ((f = 0; f < runs; f++)); do
        same=yes
        for j in 1 2 3 4; do
            cmp -s "$work/out/${j}x.pch" "$work/ref/$f/${j}x.pch" || same=
        done
        [[ -n $same ]] && from=$f
    done
    if [[ -z $from || $from -eq $killed ]]; then
        echo "$what: the four outputs are not those of one run that finished" >&2
        status=1
    fi
    left=$(cd "$work/out" && ls -A)
    if [[ $left != $'1x.pch\n2x.pch\n3x.pch\n4x.pch' ]]; then
        echo "$what: left in the output folder: ${left//$'\n'/ }" >&2
        status=1
    fi
done
if [[ $caught -lt $rounds ]]; then
    echo "only $caught of $rounds runs were killed writing" >&2
    status=1
fi
exit $status
