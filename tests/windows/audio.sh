#!/usr/bin/env bash
# The audio files of tindrel2-convert.exe under wine against the Linux
# converter: on the same WAV files, made here with sox, the values of the
# two editions agree within one step on nearly every sample (no dither on
# either); errors name the file, stop with status 2 and write nothing on
# both; --raw reads a .wav name raw on both.
#   audio.sh WINDOWS_EXE LINUX_EXE TEMPLATE_DIR
set -euo pipefail
win_exe=$1 linux_exe=$2 templates=$3
if [[ ! -x $linux_exe ]]; then
    echo "the Linux converter $linux_exe is not built (build it first, or set TINDREL2_LINUX_CONVERTER)" >&2
    exit 1
fi
# Both sides in one folder on the prefix's drive C:, each program in a
# folder of its own with the templates, run from that folder with the
# same relative names.
dir=$WINEPREFIX/drive_c/tindrel2-audio-test-$$
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/win" "$dir/linux" "$dir/out"
cp "$templates"/[1-4]Template.pch "$dir/win/"
cp "$templates"/[1-4]Template.pch "$dir/linux/"
cp "$win_exe" "$dir/win/tindrel2-convert.exe"
cp "$linux_exe" "$dir/linux/tindrel2-convert"
cd "$dir"
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# run SIDE ARGS...: standard output in SIDE.out, error in SIDE.err, the
# exit code in $status.
run() {
    local side=$1
    shift
    status=0
    if [[ $side == win ]]; then
        wine win/tindrel2-convert.exe "$@" >win.out 2>win.err </dev/null || status=$?
    else
        linux/tindrel2-convert "$@" >linux.out 2>linux.err </dev/null || status=$?
    fi
}

# The files: NAME and the sox arguments that make it. Low tones, as
# samples for the synthesizer are: wine's resampler lags the Linux one by
# about a tenth of a sample, which steep slopes would turn into two steps.
files=(
    "kick.wav|-r 44100 -c 2 -b 16|synth 0.6 sine 55 sine 65 fade t 0 0.6 0.55"
    "tone.wav|-r 22050 -c 1 -b 16|synth 0.5 sine 150 vol 0.5"
    "wide.wav|-r 48000 -c 2 -b 24|synth 0.5 sine 80 sine 120"
    "plain.wav|-r 8000 -c 1 -b 16|synth 0.3 sine 300 vol 0.7"
    "silence.wav|-r 44100 -c 2 -b 16|trim 0 0.2"
)
for f in "${files[@]}"; do
    IFS='|' read -r name format effects <<<"$f"
    # shellcheck disable=SC2086 # the sox arguments are words
    sox -n $format "$name" $effects
done

# agree NAME [OPTIONS...]: the prepared bytes of both sides, value by value.
agree() {
    local name=$1
    shift
    run win "$@" --prepare w.raw "$name"
    local wstatus=$status
    run linux "$@" --prepare l.raw "$name"
    if [[ $wstatus != 0 || $status != 0 ]]; then
        fail "$name $*: exit $wstatus on Windows, $status on Linux"
        cat win.err linux.err
        return
    fi
    # The line up to what was made, on both.
    if [[ $(sed 's/, peak.*\|, silent.*//' win.out) != "$(sed 's/, peak.*\|, silent.*//' linux.out)" ]]; then
        fail "$name $*: the lines differ"
        cat win.out linux.out
    fi
    if ! python3 - w.raw l.raw "$name $*" <<'PY'; then
import sys
w, l = (open(p, "rb").read() for p in sys.argv[1:3])
n = min(len(w), len(l))
# The resamplers may end a few samples apart (wine's drains short).
if n == 0 or abs(len(w) - len(l)) > max(40, len(l) // 100):
    sys.exit(f"{sys.argv[3]}: {len(w)} bytes on Windows, {len(l)} on Linux")
off = [abs((a >> 1) - (b >> 1)) for a, b in zip(w[:n], l[:n])]
near = sum(d <= 1 for d in off) / n
print(f"{sys.argv[3]}: {n} values, {near:.4f} within one step, {off.count(0) / n:.4f} equal, the most {max(off)} steps")
sys.exit(0 if near >= 0.995 else 1)
PY
        fail "$name $*: the values differ"
    fi
}

agree kick.wav
agree kick.wav --gain 0
agree tone.wav --rate 16000
agree wide.wav --start 0.1
agree plain.wav
agree silence.wav
# Not resampled: the same values exactly.
run win --gain 0 --prepare w.raw plain.wav
run linux --gain 0 --prepare l.raw plain.wav
cmp -s w.raw l.raw || fail "plain.wav at its own rate: the values differ"

# refused NAME ARGS...: status 2 on both, the same line naming the file
# on standard error, nothing on standard output, no file made.
refused() {
    local case=$1
    shift
    local before
    before=$(find . | sort)
    run win "$@"
    local wstatus=$status
    cp win.err w.err.keep
    run linux "$@"
    if [[ $wstatus != 2 || $status != 2 ]]; then
        fail "$case: exit $wstatus on Windows, $status on Linux, 2 wanted"
    fi
    if ! cmp -s w.err.keep linux.err || [[ $(wc -l <linux.err) != 1 ]]; then
        fail "$case: standard error differs or is not one line"
        cat w.err.keep linux.err
    fi
    if [[ -s win.out || -s linux.out ]]; then
        fail "$case: messages on standard output"
    fi
    rm -f w.err.keep
    if [[ $(find . | sort | grep -v -e '^\./win\.' -e '^\./linux\.') != "$(grep -v -e '^\./win\.' -e '^\./linux\.' <<<"$before")" ]]; then
        fail "$case: files made or removed"
    fi
}

head -c 16 /dev/zero | tr '\0' x >broken.wav
tail -c +17 kick.wav >>broken.wav
echo hello >text.wav
refused broken-header broken.wav out/b
refused broken-header-prepare --prepare b.raw broken.wav
refused text --prepare t.raw text.wav
refused rate --rate 500 kick.wav out/k
refused gain --gain 70 --prepare k.raw kick.wav
refused start --start 0.6 kick.wav out/k
refused missing --prepare m.raw gone.wav

# --raw: the same outputs as the Linux side, byte for byte.
run win --raw kick.wav out/w
run linux --raw kick.wav out/l
for j in 1 2 3 4; do
    cmp -s "out/${j}w.pch" "out/${j}l.pch" || fail "--raw: output $j differs"
done
cmp -s win.out linux.out || fail "--raw: the messages differ"

if [[ $failures -ne 0 ]]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all cases agree"
