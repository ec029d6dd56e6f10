#!/usr/bin/env bash
# The Windows converter under wine, interrupted while it writes a large
# output: wine hands SIGINT to the program as Ctrl+C, whose handler removes
# the output's temporary file and the scratch file and ends the program
# with the status of an interrupted one (not 0); the earlier output stays
# as it was.
#   interrupt.sh CONVERTER_EXE
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/app" "$work/out"
cp "$exe" "$work/app/tindrel2-convert.exe"
{
    printf 'Type=91\r\n'
    for i in $(seq 0 15); do printf 'P%d=64\r\n' "$i"; done
    printf 'P16=15\r\n'
    awk 'BEGIN { for (i = 0; i < 4000000; i++) printf "Comment=filler line %d\r\n", i }'
} >"$work/app/1Template.pch"
head -c 10 /dev/zero >"$work/sample.raw"
echo old >"$work/out/1x.pch"

program="$work/app/tindrel2-convert.exe"
wine "$program" "$work/sample.raw" "$work/out/x" >"$work/log" 2>&1 &
launcher=$!
for ((i = 0; i < 3000; i++)); do
    [[ -e $work/out/.1x.pch.partial ]] && break
    sleep 0.01
done
pid=$(pgrep -n -f "^$program " || true)
if [[ ! -e $work/out/.1x.pch.partial || -z $pid ]]; then
    echo "no run caught writing its output" >&2
    cat "$work/log" >&2
    exit 1
fi
kill -INT "$pid"
run_status=0
wait "$launcher" || run_status=$?

status=0
if [[ $run_status -eq 0 ]]; then
    echo "the interrupted run returned 0" >&2
    status=1
fi
left=$(cd "$work/app" && ls -A)
if [[ $left != $'1Template.pch\ntindrel2-convert.exe' ]]; then
    echo "left in the program's folder: $left" >&2
    status=1
fi
if grep -q 'Finished!' "$work/log"; then
    echo "the run finished before the interrupt" >&2
    status=1
fi
left=$(cd "$work/out" && ls -A)
if [[ $left != 1x.pch ]]; then
    echo "left in the output folder: $left" >&2
    status=1
fi
if [[ $(cat "$work/out/1x.pch") != old ]]; then
    echo "the earlier output changed" >&2
    status=1
fi
exit $status
