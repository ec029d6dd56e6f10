#!/usr/bin/env bash
# Speed and memory of the conversion, each measured side by side with a
# copy of the same bytes in the same run, and printed with its goal. The
# converter flushes each output once before putting it in place, so the
# copies of sections 1 to 3 flush each file once before closing it too
# (fdatasync, FlushFileBuffers): the goals are against those; the figures
# against a plain copy, which leaves its data to the system, are printed
# beside them for information.
#
#  1. throughput: the benchmark program (Google Benchmark) runs the
#     conversion on generated templates of 4 KiB to 64 MiB and copies the
#     same bytes with read/write, flushed and plain; every template from
#     256 KiB up must convert at no less than 0.9 of the flushed copy's
#     throughput;
#  2. a whole converter run on the example templates with the 2048-byte
#     example sample against tindrel2-copy-files, a read/write copy of the
#     same four template files that flushes each; the converter may take
#     at most as long (1.0 times); against one plain cp for information;
#  3. the same with the Windows edition under wine: tindrel2-convert.exe
#     against tindrel2-copy-files.exe, a Win32 copy of the four templates
#     that flushes each, both started through wine alike; at most 1.0
#     times; against the same copy with --no-flush for information;
#  4. peak memory of the converter on 64 MiB templates against the example
#     templates; at most 1 MiB more;
#  5. the windows of both editions, each against a bare window of its
#     toolkit with the same client size, started in turns in an Xvfb server
#     of their own: the time from the start until the window is mapped, and
#     the resident memory once it is up, at most 1.1 times the bare
#     window's; on Linux also the bare window with one line of text, the
#     floor of any window that shows text, and the window against it;
#  6. the preview: the example sample's four parts played layered until
#     they fall silent, and made into a WAV, at C3, C4 and G4; the median
#     of 31 renderings at most 250 ms.
#  7. preparing an audio file: the converter's --prepare on a 60 s,
#     44.1 kHz stereo WAV against sox making the same 8 kHz mono 8-bit raw
#     file of it; at most sox's time.
#  8. the peak memory of --prepare on a 60 min WAV against the 60 s one:
#     at most 32 MiB more, the bytes written as they are made.
#
# The Windows edition is a Release build in build-bench-windows and runs
# under wine, in a prefix the run makes once, with one wine server kept
# running for both sides of each comparison.
#
# Builds in Release in build-bench, and the Windows edition in
# build-bench-windows. Exits 1 when a goal is missed. docs/performance.md
# keeps the figures of one run and tells how each is measured.
#
# Arguments, if any, are the numbers of the sections to run (scripts/bench.sh
# 5 runs only the windows); with none, every section runs.
set -euo pipefail
cd "$(dirname "$0")/.."
# The templates of a set, as templates/sets.txt counts them.
# shellcheck source=scripts/template-sets.sh
. scripts/template-sets.sh

sections=" ${*:-1 2 3 4 5 6 7 8} "
want() { [[ $sections == *" $1 "* ]]; }

build=build-bench
rounds=300              # whole-process rounds, each one converter run and one cp
console_wine_rounds=100 # the same under wine, where a start takes far longer
memory_runs=5           # peak memory: the highest of these runs counts
big=$((64 * 1024 * 1024))
window_rounds=40        # rounds of each pair of Linux windows
window_wine_rounds=30   # the same under wine
audio_rounds=20         # rounds of preparing a 60 s WAV, one converter run and one sox each

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTINDREL2_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target \
    tindrel2-bench tindrel2-bench-preview tindrel2-convert tindrel2-make-template tindrel2-compare-runs tindrel2_templates \
    tindrel2-copy-files \
    Tindrel2 tindrel2-bare-window tindrel2-window-start >/dev/null
bin=$PWD/$build/bin
windows_build=build-bench-windows
# The tool chain is given once, when the folder is made.
toolchain=()
[ -f "$windows_build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$windows_build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DTINDREL2_BUILD_BENCHMARKS=ON -DTINDREL2_BUILD_TESTS=OFF >/dev/null
cmake --build "$windows_build" -j "$(nproc)" --target \
    Tindrel2 tindrel2-bare-window tindrel2-convert tindrel2-copy-files >/dev/null
windows_bin=$PWD/$windows_build/bin

# shellcheck source-path=SCRIPTDIR source=../tests/lib/x11.sh
. tests/lib/x11.sh
# shellcheck source-path=SCRIPTDIR source=../tests/lib/wine.sh
. tests/lib/wine.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/tindrel2-bench.XXXXXX")
wine_prefix=$work/wineprefix
xvfb_pid=
cleanup() {
    if [ -d "$wine_prefix" ]; then WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
missed=0

# Prints the ratio line of tindrel2-compare-runs against its goal, and
# notes a miss. $1 what, $2 the goal, $3 the compare-runs output.
check_ratio() {
    local ratio
    ratio=$(sed -n 's/^ratio A\/B: median \([0-9.]*\),.*/\1/p' "$3")
    if awk -v r="$ratio" -v g="$2" 'BEGIN { exit !(r <= g) }'; then
        echo "$1, median: $ratio  goal <= $2: met"
    else
        echo "$1, median: $ratio  goal <= $2: MISSED"
        missed=1
    fi
}

# The same ratio line, for information only: no goal.
show_ratio() {
    local ratio
    ratio=$(sed -n 's/^ratio A\/B: median \([0-9.]*\),.*/\1/p' "$2")
    echo "$1, median: $ratio  (for information)"
}

# Every wine start of the run: the scripts' wine environment with a prefix
# and a home of the run's own, the prefix made once. Runs its arguments in
# a subshell, with DISPLAY as the caller set it, and one wine server kept
# running (-p) for all of their starts, so that no start pays for the
# server's.
with_wine() {
    (
        use_wine "$wine_prefix" "$work/home"
        make_wineprefix
        wineserver -p
        "$@"
        wineserver -k
    )
}

echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo

if want 1; then
echo "== 1. Throughput: conversion against the read/write copy floor, flushed (and plain)"
"$bin/tindrel2-bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.2 --benchmark_color=false | tee "$work/bench.txt" | sed -n '/^template /,$p'
grep -q 'goal.*MISSED' "$work/bench.txt" && missed=1
echo
fi

cp examples/drum.raw "$work/drum.raw"

# An application folder as users have it: the converter beside its templates.
make_app() {
    mkdir -p "$1"
    cp "$bin/tindrel2-convert" "$1/"
    cp "${template_names[@]/#/templates/}" "$1/"
}

if want 2; then
echo "== 2. Whole process: converter on the example templates against a flushed copy of them (and cp)"
make_app "$work/app"
mkdir -p "$work/out-convert" "$work/out-copy" "$work/out-cp"
"$bin/tindrel2-compare-runs" "$rounds" \
    -- "$work/app/tindrel2-convert" "$work/drum.raw" "$work/out-convert/drum.pch" \
    -- "$bin/tindrel2-copy-files" "$work/out-copy" "${template_names[@]/#/$work/app/}" | tee "$work/runs.txt"
check_ratio "converter / flushed copy" 1.0 "$work/runs.txt"
"$bin/tindrel2-compare-runs" "$rounds" \
    -- "$work/app/tindrel2-convert" "$work/drum.raw" "$work/out-convert/drum.pch" \
    -- cp "${template_names[@]/#/$work/app/}" "$work/out-cp/" | tee "$work/runs-cp.txt"
show_ratio "converter / cp" "$work/runs-cp.txt"
echo
fi

if want 3; then
echo "== 3. Windows converter under wine against a flushed Win32 copy of the templates (and a plain one)"
mkdir -p "$work/wapp" "$work/wout-convert" "$work/wout-copy"
cp "$windows_bin/tindrel2-convert.exe" "${template_names[@]/#/templates/}" "$work/wapp/"
# Console programs need no X server: with DISPLAY empty wine starts
# nothing beside the program.
DISPLAY='' with_wine "$bin/tindrel2-compare-runs" "$console_wine_rounds" \
    -- wine "$work/wapp/tindrel2-convert.exe" "$work/drum.raw" "$work/wout-convert/drum.pch" \
    -- wine "$windows_bin/tindrel2-copy-files.exe" "$work/wout-copy" "${template_names[@]/#/$work/wapp/}" \
    | tee "$work/wine-runs.txt"
check_ratio "tindrel2-convert.exe / flushed tindrel2-copy-files.exe under wine" 1.0 "$work/wine-runs.txt"
DISPLAY='' with_wine "$bin/tindrel2-compare-runs" "$console_wine_rounds" \
    -- wine "$work/wapp/tindrel2-convert.exe" "$work/drum.raw" "$work/wout-convert/drum.pch" \
    -- wine "$windows_bin/tindrel2-copy-files.exe" --no-flush "$work/wout-copy" "${template_names[@]/#/$work/wapp/}" \
    | tee "$work/wine-runs-plain.txt"
show_ratio "tindrel2-convert.exe / plain tindrel2-copy-files.exe under wine" "$work/wine-runs-plain.txt"
echo
fi

if want 4; then
echo "== 4. Peak memory: 64 MiB templates against the example templates"
peak_kib() { # the highest maximum resident set size of $memory_runs runs, in KiB
    local app=$1 most=0 kib
    for _ in $(seq "$memory_runs"); do
        kib=$(/usr/bin/time -v "$app/tindrel2-convert" "$work/drum.raw" "$work/out-memory/drum.pch" \
                  2>&1 >/dev/null | sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')
        [ "$kib" -gt "$most" ] && most=$kib
    done
    echo "$most"
}
mkdir -p "$work/out-memory"
base=$(peak_kib "$work/app")
printf '%-30s %8s KiB\n' "example templates" "$base"
for shape in parameter-blocks short-lines 100KiB-lines; do
    make_app "$work/app-$shape"
    "$bin/tindrel2-make-template" "$shape" "$big" "$work/app-$shape/1Template.pch" >/dev/null
    kib=$(peak_kib "$work/app-$shape")
    more=$((kib - base))
    verdict=met
    [ "$more" -le 1024 ] || { verdict=MISSED; missed=1; }
    printf '%-30s %8s KiB  %+6d KiB  goal <= +1024: %s\n' "64 MiB $shape" "$kib" "$more" "$verdict"
    rm -rf "$work/app-$shape" "$work/out-memory"/*
done
echo
fi

# The medians of tindrel2-window-start's output in FILE against the goal.
window_goals() { # NAME FILE
    local what ratio verdict
    for what in start memory; do
        ratio=$(sed -n "s/^$what ratio A\/B: median \([0-9.]*\),.*/\1/p" "$2")
        verdict=met
        awk -v r="$ratio" 'BEGIN { exit !(r <= 1.1) }' || { verdict=MISSED; missed=1; }
        printf '%s / bare window, %-7s median: %s  goal <= 1.10: %s\n' "$1" "$what" "$ratio" "$verdict"
    done
}

if want 5; then
echo "== 5. The windows: start until mapped and memory once up, against a bare window"
echo "Linux: Tindrel2 against a bare Qt window, $window_rounds rounds"
mkdir "$work/x-linux"
start_xvfb -t 20 "$work/x-linux" -screen 0 1024x768x24
(
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    export XDG_RUNTIME_DIR=$work/x-linux/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    cd "$work"
    "$bin/tindrel2-window-start" "$window_rounds" -- "$bin/Tindrel2" -- "$bin/tindrel2-bare-window" |
        tee "$work/window-linux.txt"
    # What any window that shows text pays on top of the bare one: fonts
    # found and loaded, and the text laid out, before it maps.
    echo "The floor of a window with text: the bare window with one line of text against it"
    "$bin/tindrel2-window-start" "$window_rounds" \
        -- "$bin/tindrel2-bare-window" --text -- "$bin/tindrel2-bare-window" | tee "$work/window-text.txt"
    echo "Tindrel2 against that floor, the bare window with one line of text"
    "$bin/tindrel2-window-start" "$window_rounds" \
        -- "$bin/Tindrel2" -- "$bin/tindrel2-bare-window" --text | tee "$work/window-over-text.txt"
)
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
window_goals Tindrel2 "$work/window-linux.txt"
for what in start memory; do
    printf 'one line of text / bare window, %-7s median: %s  (the floor of a window with text)\n' "$what" \
        "$(sed -n "s/^$what ratio A\/B: median \([0-9.]*\),.*/\1/p" "$work/window-text.txt")"
done
for what in start memory; do
    printf 'Tindrel2 / one line of text, %-7s median: %s  (for information)\n' "$what" \
        "$(sed -n "s/^$what ratio A\/B: median \([0-9.]*\),.*/\1/p" "$work/window-over-text.txt")"
done
echo

echo "Windows under wine: Tindrel2.exe against a bare Win32 window, $window_wine_rounds rounds"
mkdir "$work/x-wine"
start_xvfb -t 20 "$work/x-wine" -screen 0 1024x768x24
# The windows framed by wine itself, as on Windows, with the fonts it brings.
wine_windows() {
    wine_windows_look
    cd "$work"
    "$bin/tindrel2-window-start" --override-redirect "$window_wine_rounds" \
        -- wine "$windows_bin/Tindrel2.exe" -- wine "$windows_bin/tindrel2-bare-window.exe"
}
with_wine wine_windows | tee "$work/window-wine.txt"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
window_goals Tindrel2.exe "$work/window-wine.txt"
echo
fi

if want 6; then
echo "== 6. The preview: the example sample's four parts, played and made into a WAV"
"$bin/tindrel2-bench-preview" | tee "$work/preview.txt" || missed=1
echo
fi

if want 7; then
echo "== 7. Preparing a 60 s 44.1 kHz stereo WAV: the converter against sox"
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 60 pinknoise sine 55 vol 0.5
"$bin/tindrel2-compare-runs" "$audio_rounds" \
    -- "$bin/tindrel2-convert" --prepare "$work/long-convert.raw" "$work/long.wav" \
    -- sox "$work/long.wav" -r 8000 -c 1 -b 8 -e unsigned-integer -t raw "$work/long-sox.raw" |
    tee "$work/audio-runs.txt"
check_ratio "tindrel2-convert --prepare / sox" 1.0 "$work/audio-runs.txt"
echo
fi

if want 8; then
echo "== 8. Peak memory of --prepare: a 60 min 44.1 kHz stereo WAV against the 60 s one"
[ -f "$work/long.wav" ] || sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 60 pinknoise sine 55 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$work/hour.wav" synth 3600 sine 55 vol 0.5
prepare_kib() { # WAV
    /usr/bin/time -f %M -o "$work/prepare-time.txt" "$bin/tindrel2-convert" --prepare "$work/prepare.raw" "$1" >/dev/null
    cat "$work/prepare-time.txt"
}
minute=$(prepare_kib "$work/long.wav")
hour=$(prepare_kib "$work/hour.wav")
verdict=met
[ $((hour - minute)) -le 32768 ] || { verdict=MISSED; missed=1; }
printf '60 s %s KiB, 60 min %s KiB (%s bytes made)  goal <= +32768 KiB: %s\n' "$minute" "$hour" \
    "$(stat -c %s "$work/prepare.raw")" "$verdict"
rm -f "$work/hour.wav" "$work/prepare.raw"
echo
fi

if [ "$missed" -ne 0 ]; then
    echo "bench: a goal was missed"
    exit 1
fi
echo "bench: every goal met"
