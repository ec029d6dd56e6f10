#!/usr/bin/env bash
# The audio files of tindrel2-convert.exe under wine against the Linux
# converter: on the same WAV files, made here with sox, the values of the
# two editions agree within one step on nearly every sample (no dither on
# either); errors name the file, stop with status 2 and write nothing on
# both; --raw reads a .wav name raw on both. Then a table of files of
# every kind (sox, and libsndfile and ffmpeg for MP3 and Opus), named for their kind
# or another, cut short, damaged, empty, tiny or dithered silence: the same
# status and the same words on both, the same length and values within
# one step where both decode, the last samples there, and the same outcome
# on a second run; where the system's decoders decide, decoded so or
# refused as not decodable on this Windows. A run that wine itself dies
# of is made once more (wine_run).
#   audio.sh WINDOWS_EXE LINUX_EXE TEMPLATE_DIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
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
        wine_run /dev/null win.out win.err win/tindrel2-convert.exe "$@" || status=$?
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

# The resamplers' difference by frequency band, as docs/converter.md gives
# it: a 4 s chirp from 180 to 3600 Hz at 44.1 kHz (half of full scale)
# made into 8 kHz at gain 0 on both; in each band, the most steps a value
# differs by and the share of values more than one step off, within the
# figures the docs say (those plus 5 points).
sox -n -r 44100 -c 1 -b 16 chirp.wav synth 4 sine 180-3600 vol 0.5
run win --gain 0 --prepare w.raw chirp.wav
run linux --gain 0 --prepare l.raw chirp.wav
if ! python3 - w.raw l.raw <<'PY'; then
import sys
w, l = (open(p, "rb").read() for p in sys.argv[1:3])
if len(w) != len(l):
    sys.exit(f"chirp: {len(w)} bytes on Windows, {len(l)} on Linux")
# Band: the most steps, the share more than one step off, as documented.
bands = [(180, 500, 1, 0.00), (500, 1000, 1, 0.00), (1000, 2000, 2, 0.14), (2000, 3600, 13, 0.74)]
bad = 0
for low, high, most, share in bands:
    a, b = (int((f - 180) / (3600 - 180) * len(l)) for f in (low, high))
    off = [abs((x >> 1) - (y >> 1)) for x, y in zip(w[a:b], l[a:b])]
    over = sum(d > 1 for d in off) / len(off)
    print(f"chirp {low}-{high} Hz: the most {max(off)} steps, {over:.1%} more than one step off")
    bad += max(off) > most or over > share + 0.05
sys.exit(bad)
PY
    fail "chirp: the resamplers differ more than docs/converter.md says"
fi

# sfconv IN OUT CODING: IN written by libsndfile as OUT, in mp3 or opus.
sfconv() {
    python3 - "$@" <<'PY'
import ctypes, sys
sf = ctypes.CDLL("libsndfile.so.1")
class Info(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]
sf.sf_open.restype = ctypes.c_void_p
sf.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
for f in (sf.sf_readf_float, sf.sf_writef_float):
    f.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    f.restype = ctypes.c_int64
sf.sf_close.argtypes = [ctypes.c_void_p]
# SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_OGG | SF_FORMAT_OPUS
coding = {"mp3": 0x230082, "opus": 0x200064}[sys.argv[3]]
src = Info()
i = sf.sf_open(sys.argv[1].encode(), 0x10, ctypes.byref(src))
out = Info(samplerate=src.samplerate, channels=src.channels, format=coding)
o = sf.sf_open(sys.argv[2].encode(), 0x20, ctypes.byref(out))
if not i or not o:
    sys.exit(f"cannot write {sys.argv[2]}")
buf = (ctypes.c_float * (4096 * src.channels))()
while (n := sf.sf_readf_float(i, buf, 4096)) > 0:
    sf.sf_writef_float(o, buf, n)
sf.sf_close(o)
sf.sf_close(i)
PY
}

# wavfile NAME FRAMES RATE DATA-SIZE [ODD-CHUNK]: a 16-bit mono WAV of a
# tone in its last 44 frames, its data chunk stating DATA-SIZE bytes
# ("-" for its own), after a 3-byte chunk without its pad byte if asked.
wavfile() {
    python3 - "$@" <<'PY'
import math, struct, sys
name, frames, rate, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = b"".join(struct.pack("<h", int(16000 * math.sin(n / 5)) if n >= frames - 44 else 0) for n in range(frames))
fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
odd = b"LIST" + struct.pack("<I", 3) + b"abc" if len(sys.argv) > 5 else b""
body = b"WAVE" + fmt + odd + b"data" + struct.pack("<I", len(data) if size == "-" else int(size)) + data
open(name, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
}

sox -n -r 44100 -c 2 -b 16 k.wav synth 1 sine 55 sine 65 fade t 0 1 0.9
sox -n -r 48000 -c 1 -b 16 k48.wav synth 1 sine 200 vol 0.5
sox k.wav k.aiff
sox k.wav k.flac
sox k.wav k.ogg
sfconv k.wav k.mp3 mp3
sfconv k48.wav k.opus opus
# ffmpeg's MP3: its tag states the encoder's delay, which not every
# decoder trims by itself.
ffmpeg -loglevel error -i k.wav -c:a libmp3lame -b:a 128k ffmpeg.mp3
# LAME's VBR without its Xing header: only its last frame tells its length
# (the same on both; the decoders' noise differs in its values).
sox -n -r 44100 -c 2 -b 16 rep.wav synth 1 whitenoise vol 0.5 : synth 9 sine 440 vol 0.5
lame --quiet -V 5 -t rep.wav noxing.mp3
# Cut at half; the Ogg files of 10 s, as their headers alone fill 1 s's half.
sox -n -r 44100 -c 1 -b 16 long.wav synth 10 sine 150 vol 0.5
# MP3s of too few frames, of noise after one frame's header, and of a hole.
lame --quiet long.wav long.mp3
head -c 500 long.mp3 >head.mp3
{ head -c 4 long.mp3 && head -c 5000 /dev/urandom; } >noise.mp3
python3 -c "
import sys
b = bytearray(open('long.mp3', 'rb').read())
b[len(b) // 2:len(b) // 2 + 2000] = bytes(2000)
open('hole.mp3', 'wb').write(b)"
sox long.wav long.ogg
sox -n -r 48000 -c 1 -b 16 long48.wav synth 10 sine 150 vol 0.5
sfconv long48.wav long.opus opus
for f in k.wav k.aiff k.flac k.mp3 long.ogg long.opus; do
    size=$(stat -c %s "$f")
    head -c $((size / 2)) "$f" >"cut.${f#*.}"
done
cp k.flac flac.wav
cp k.aiff aiff.wav
cp k.wav wav.mp3
cp k.wav wav.flac
cp k.mp3 mp3.ogg
cp k.ogg ogg.mp3
sox -n -r 44100 -c 1 -e floating-point -b 64 f64.wav synth 0.5 sine 200 vol 0.5
sox -n -r 44100 -c 1 -e floating-point -b 32 f32.wav synth 0.5 sine 200 vol 0.5
sox -n -r 8000 -c 1 -e a-law alaw.wav synth 0.5 sine 200
sox -n -r 8000 -c 1 -e ima-adpcm ima.wav synth 0.5 sine 200
sox -n -r 8000 -b 16 dither8.wav synth 1 sine 300 gain -120
sox -n -r 44100 -b 16 dither44.wav synth 1 sine 300 gain -120
wavfile odd.wav 800 8000 - odd
wavfile zero.wav 800 8000 0
wavfile tenfold.wav 800 8000 16000
wavfile burst.wav 88200 44100 -
wavfile tiny3.wav 3 44100 -
wavfile tiny44.wav 44 44100 -
wavfile tiny94.wav 94 44100 -
# An Ogg file spoiled inside: pages that fail their checksums, named; a
# FLAC file: the frames before the one that fails its checksum, on both.
python3 -c "
b = bytearray(open('long.ogg', 'rb').read())
b[len(b) // 2:len(b) // 2 + 2000] = bytes(2000)
open('spoilt.ogg', 'wb').write(b)
b = bytearray(open('k.flac', 'rb').read())
b[len(b) // 2:len(b) // 2 + 500] = bytes(500)
open('spoilt.flac', 'wb').write(b)"
# Two bytes short of the length its header states: said in frames.
head -c -2 kick.wav >short2.wav
# Files as users hold them: cover art of 1 MiB before the audio; 8-bit
# mono of an odd number of frames, its pad byte last; IMA ADPCM cut within
# a block and within its first; Opus spoiled in its first page of audio;
# an MP3 whose Info frame is spoilt or counts 0 frames; a FLAC file whose
# first frame lost its sync and holds bytes that a search for the next
# frame may take for one (GStreamer's parser then passed over all frames
# after them, when sox's dither happened to put such bytes there); a WAV
# format's byte rate of 0, blocks of 3 bytes for 16-bit stereo, 7 bits in
# blocks of 4; mono Opus.
{ printf 'ID3\003\000\000\000\100\000\000'; head -c 1048576 /dev/zero; cat long.mp3; } >art.mp3
{ printf 'ID3\003\000\000\000\100\000\000'; head -c 1048576 /dev/zero; cat k.flac; } >tag.flac
sox -n -r 8000 -c 1 -b 8 -e unsigned odd8.wav synth 1001s sine 440
sox -n -r 44100 -c 2 -b 16 ima2.wav synth 1 sine 300 sine 310
sox ima2.wav -e ima-adpcm ima44.wav
head -c 33566 ima44.wav >imacut.wav
head -c 100 ima44.wav >ima100.wav
sox -n -r 48000 -c 2 -b 16 s48.wav synth 1.5 sine 440 sine 550 gain -3
opusenc --quiet s48.wav s48.opus
sox -n -r 48000 -c 1 -b 16 m48.wav synth 1.5 sine 440 gain -3
opusenc --quiet m48.wav mono.opus
sox -n -r 8000 -c 2 -b 16 t16s.wav synth 0.3 sine 300 vol 0.7
sox -n -r 8000 -c 2 -b 8 t8s.wav synth 0.3 sine 300 vol 0.7
python3 -c "
def field(b, offset, value, size):
    at = b.find(b'fmt ') + 8 + offset
    b[at:at + size] = value.to_bytes(size, 'little')
b = bytearray(open('s48.opus', 'rb').read())
b[941] ^= 0xFF
open('first.opus', 'wb').write(b)
b = bytearray(open('long.mp3', 'rb').read())
b[2] ^= 0xF0
open('info.mp3', 'wb').write(b)
b = bytearray(open('long.mp3', 'rb').read())
at = b.find(b'Info') + 8
b[at:at + 4] = bytes(4)
open('xing0.mp3', 'wb').write(b)
b = bytearray(open('k.flac', 'rb').read())
at = 4
while True:
    last, at = b[at] & 0x80, at + 4 + int.from_bytes(b[at + 1:at + 4], 'big')
    if last:
        break
b[at] = 0
b[at + 1000:at + 1002] = b'\xff\xfb'
open('sync.flac', 'wb').write(b)
b = bytearray(open('plain.wav', 'rb').read())
field(b, 8, 0, 4)
open('rate0.wav', 'wb').write(b)
b = bytearray(open('t16s.wav', 'rb').read())
field(b, 12, 3, 2)
open('align3.wav', 'wb').write(b)
b = bytearray(open('t8s.wav', 'rb').read())
field(b, 12, 4, 2)
field(b, 14, 7, 2)
open('bits7.wav', 'wb').write(b)"

# refused_here NAME RULE: w.err.keep is the one line that this Windows
# cannot decode NAME (or, for Opus, decodes it differently from run to run).
refused_here() {
    local err
    err=$(cat w.err.keep)
    [[ $err == "tindrel2-convert: '$1': its audio format cannot be read ("*", which this Windows cannot decode)" ]] ||
        [[ $2 == opus && $err == "tindrel2-convert: '$1': this Windows decodes its Opus audio differently from run to run; convert it to WAV or FLAC first" ]]
}

# Each case: the file, its options, and "both" where both editions decode
# it, "system" where the system's decoders decide whether this Windows
# decodes it (AIFF, IMA ADPCM and 64-bit floats come with some GStreamer
# plugins under wine, as with some codecs on Windows): decoded as "both"
# has it, or refused in the words that this Windows cannot decode it;
# "length" where the resamplers' edges, or the decoders' ways with damage,
# are all there is (the same length then), "words" for the same status and
# words alone, "opus" for Opus (wine's decoder differs from libopus'): decoded,
# with the same line and the same bytes on every run, or refused in those
# words.
cases=(
    "k.wav||both" "k.flac||both" "k.ogg||both" "k.mp3||both" "ffmpeg.mp3||both" "noxing.mp3||length" "head.mp3||words" "noise.mp3||words" "hole.mp3||both" "spoilt.ogg||words" "spoilt.flac||both" "k.opus||opus" "k.aiff||system"
    "flac.wav||both" "aiff.wav||system" "wav.mp3||both" "wav.flac||both" "mp3.ogg||both" "ogg.mp3||both"
    "cut.wav||both" "cut.flac||both" "cut.mp3||both" "cut.ogg||both" "cut.opus||opus" "cut.aiff||system"
    "f64.wav||system" "f32.wav||both" "alaw.wav||both" "ima.wav||system"
    "odd.wav||both" "zero.wav||both" "tenfold.wav||both" "burst.wav||both"
    "short2.wav||length" "tiny3.wav||length" "tiny44.wav||length" "tiny94.wav||length" "tiny44.wav|--rate 48000|length"
    "dither8.wav||both" "dither44.wav||both" "dither8.wav|--rate 44100|both"
    "art.mp3||both" "tag.flac||both" "odd8.wav||both" "imacut.wav||system" "ima100.wav||both" "first.opus||both"
    "info.mp3||both" "xing0.mp3||both" "sync.flac||both" "rate0.wav||both" "align3.wav||both" "bits7.wav||both"
    "mono.opus||opus"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name options rule <<<"$c"
    # shellcheck disable=SC2086 # the options are words
    run win $options --prepare w.raw "$name"
    wstatus=$status
    cp win.out w.out.keep
    cp win.err w.err.keep
    # shellcheck disable=SC2086
    run win $options --prepare w2.raw "$name"
    w2status=$status
    # shellcheck disable=SC2086
    run linux $options --prepare l.raw "$name"
    what="$name $options"
    # The same outcome on the second run: the same status, words and bytes.
    if [[ $w2status != "$wstatus" ]] || ! cmp -s w.err.keep win.err ||
        [[ $(md5sum 2>/dev/null <w.raw) != $(md5sum 2>/dev/null <w2.raw) ]]; then
        fail "$what: another run on Windows gives another outcome: exit $wstatus then $w2status," \
            "$(stat -c %s w.raw 2>/dev/null || echo no) then $(stat -c %s w2.raw 2>/dev/null || echo no) bytes," \
            "$(cmp w.raw w2.raw 2>&1 | sed 's/^[^:]*: //')"
        cat w.err.keep win.err
    fi
    # Wine's Opus decoder gives the start too loud, which is said.
    if [[ $rule == opus && $wstatus == 0 ]]; then
        loud="tindrel2-convert: '$name': wine's Opus decoder gives its first 25 to 200 ms 3 dB too loud, and the bytes are scaled by them; convert it to WAV or FLAC first"
        grep -qxF "$loud" w.err.keep || fail "$what: the loud start is not said: $(cat w.err.keep)"
        grep -vxF "$loud" w.err.keep >w.err.said || true
        mv w.err.said w.err.keep
    fi
    if [[ $rule == system || $rule == opus ]] && [[ $wstatus == 2 ]]; then
        if ! refused_here "$name" "$rule" || [[ -s w.out.keep || -e w.raw || $status != 0 ]]; then
            fail "$what: exit $wstatus on Windows ($(cat w.err.keep)), $status on Linux"
        fi
    elif [[ $wstatus != "$status" ]] || ! cmp -s w.err.keep linux.err; then
        fail "$what: exit $wstatus on Windows, $status on Linux"
        cat w.err.keep linux.err
    elif [[ $wstatus == 0 ]]; then
        # The line up to the peak, which lossy decoders move a little.
        if [[ $(sed 's/, peak.*\|, silent.*//' w.out.keep) != "$(sed 's/, peak.*\|, silent.*//' linux.out)" ]] ||
            [[ $(grep -c silent w.out.keep) != $(grep -c silent linux.out) ]]; then
            fail "$what: the lines differ"
            cat w.out.keep linux.out
        fi
        if [[ $rule == length && $(stat -c %s w.raw) != $(stat -c %s l.raw) ]]; then
            fail "$what: $(stat -c %s w.raw) bytes on Windows, $(stat -c %s l.raw) on Linux"
        fi
        if [[ $rule == both || $rule == system ]] && ! python3 - w.raw l.raw "$what" <<'PY'; then
import sys
w, l = (open(p, "rb").read() for p in sys.argv[1:3])
if len(w) != len(l):
    sys.exit(f"{sys.argv[3]}: {len(w)} bytes on Windows, {len(l)} on Linux")
off = [abs((a >> 1) - (b >> 1)) for a, b in zip(w, l)]
near = sum(d <= 1 for d in off) / max(1, len(l))
# The last samples are there on both (burst.wav's tone is in its last 1 ms).
last = sum(abs((a >> 1) - 64) > 8 for a in w[-8:])
if sys.argv[3].startswith("burst") and last < 3:
    sys.exit(f"{sys.argv[3]}: the last samples are lost on Windows: {list(w[-8:])}")
print(f"{sys.argv[3]}: {len(l)} values, {near:.4f} within one step")
sys.exit(0 if near >= 0.995 else 1)
PY
            fail "$what: the values differ"
        fi
    fi
    rm -f w.raw w2.raw l.raw w.out.keep w.err.keep
done

# Mono Opus at gain 0 and its own rate: after its first 200 ms (9600
# bytes), the values of the two editions within one step, as the warning
# says.
run win --gain 0 --rate 48000 --prepare w.raw mono.opus
run linux --gain 0 --rate 48000 --prepare l.raw mono.opus
if [[ $status != 0 ]] || ! python3 - w.raw l.raw <<'PY'; then
import sys
w, l = (open(p, "rb").read()[9600:] for p in sys.argv[1:3])
off = [abs((a >> 1) - (b >> 1)) for a, b in zip(w, l)]
near = sum(d <= 1 for d in off) / max(1, len(off))
print(f"mono.opus after 0.2 s: {len(off)} values, {near:.4f} within one step")
sys.exit(0 if len(w) == len(l) and near >= 0.995 else 1)
PY
    fail "mono.opus --gain 0: the values after its start differ"
fi
rm -f w.raw l.raw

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
# Rates no audio file has, blocks of 0 bytes, and Ogg FLAC: refused alike.
wavfile hz1.wav 800 1 -
wavfile hz900.wav 800 900 -
python3 -c "
b = bytearray(open('k.aiff', 'rb').read())
at = b.find(b'COMM') + 16
b[at:at + 10] = bytes(10)
open('hz0.aiff', 'wb').write(b)
b = bytearray(open('tone.wav', 'rb').read())
at = b.find(b'fmt ') + 20
b[at:at + 2] = bytes(2)
open('align0.wav', 'wb').write(b)"
flac --silent --ogg -o flac.oga tone.wav
for f in hz1.wav hz900.wav hz0.aiff align0.wav flac.oga; do
    refused "$f" --prepare r.raw "$f"
done
# An AIFF whose samples are said to start beyond its end: GStreamer's
# AIFF decoder (an extra plugin) waits on it for ever under wine, and is
# stopped after 10 s; without it, this Windows cannot decode AIFF.
python3 -c "
b = bytearray(open('k.aiff', 'rb').read())
at = b.find(b'SSND') + 8
b[at:at + 4] = (1000000).to_bytes(4, 'big')
open('far.aiff', 'wb').write(b)"
run win --prepare f.raw far.aiff
wstatus=$status
cp win.err w.err.keep
run linux --prepare f.raw far.aiff
if [[ $wstatus != 2 || $status != 2 || -e f.raw ]] || ! { cmp -s w.err.keep linux.err || refused_here far.aiff system ||
    [[ $(cat w.err.keep) == "tindrel2-convert: 'far.aiff': its decoder gave nothing for 10 s and was stopped; the file cannot be read here" ]]; }; then
    fail "far.aiff: exit $wstatus on Windows ($(cat w.err.keep)), $status on Linux ($(cat linux.err))"
fi
rm -f w.err.keep
# An AIFF cut within its header, or before its first whole frame, which
# some of GStreamer's decoders wait on for ever.
for n in 12 60 80 89; do
    head -c $n k.aiff >"cut$n.aiff"
    refused "aiff-cut-at-$n" --prepare c.raw "cut$n.aiff"
done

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
