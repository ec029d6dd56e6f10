#!/usr/bin/env bash
# The Windows converter under wine, interrupted. Wine hands SIGINT to the
# program as Ctrl+C: its handler removes the output's temporary file and
# the scratch file and ends the program with the status of one stopped by
# Ctrl+C, 0xC000013A, whose low byte 58 is what a shell sees. That holds
# while it writes an output, while it waits its turn and while it reads
# its sample, before its run starts (the copy it makes of standard input
# goes too). SIGTERM and SIGHUP end the program
# under wine without a word to it (status 143 and 129): the next run of
# those names replaces the scratch file and sweeps the temporary file.
# The earlier output stays as it was in every case. A run signalled while
# it writes is held there, on a pipe, until it has ended.
#   interrupt.sh CONVERTER_EXE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
interrupted=$((0xC000013A & 0xFF))
status=0
fail() {
    echo "$*" >&2
    status=1
}

# Two programs' folders: one whose template is long enough that a run is
# held well inside its output, one with a short template.
mkdir "$work/long" "$work/short" "$work/out"
cp "$exe" "$work/long/tindrel2-convert.exe"
cp "$exe" "$work/short/tindrel2-convert.exe"
short_template() {
    printf 'Type=91\r\n'
    for i in $(seq 0 15); do printf 'P%d=64\r\n' "$i"; done
    printf 'P16=15\r\n'
}
short_template >"$work/short/1Template.pch"
{
    short_template
    awk 'BEGIN { for (i = 0; i < 100000; i++) printf "Comment=filler line %d\r\n", i }'
} >"$work/long/1Template.pch"
head -c 10 /dev/zero >"$work/sample.raw"

# start FOLDER LOG SAMPLE [STDIN]: a run of the program in FOLDER into
# out/x in the background, its launcher's id in $launcher, its program's in
# $pid once wine has started it. With $held set (hold_writes), the run is
# held there.
held=()
start() {
    "${held[@]}" wine "$work/$1/tindrel2-convert.exe" "$3" "$work/out/x" <"${4:-/dev/null}" >"$work/$2" 2>&1 &
    launcher=$!
    pid=
    for ((i = 0; i < 3000 && ${#pid} == 0; i++)); do
        pid=$(pgrep -n -f "^$work/$1/tindrel2-convert.exe " || true)
        [[ -n $pid ]] || sleep 0.01
    done
}
# wait_for FILE WHAT: waits until FILE exists.
wait_for() {
    for ((i = 0; i < 3000; i++)); do
        [[ -e $1 ]] && return 0
        sleep 0.01
    done
    fail "no run caught $2"
    return 1
}
# wait_line LOG TEXT WHAT: waits until LOG holds TEXT.
wait_line() {
    for ((i = 0; i < 3000; i++)); do
        grep -qF "$2" "$1" 2>/dev/null && return 0
        sleep 0.01
    done
    fail "no run caught $3"
    return 1
}
# ended LAUNCHER WANTED WHAT LOG: the run ended with status WANTED, unfinished.
ended() {
    local got=0
    wait "$1" || got=$?
    [[ $got -eq $2 ]] || fail "$3: status $got, not $2"
    if grep -q 'Finished!' "$4"; then
        fail "$3: the run finished"
    fi
}
# listing FOLDER WANTED WHAT: FOLDER holds what WANTED names. A file the
# run deleted while it still had it open goes when wine's server closes
# the ended program's handles, which may come just after its status:
# waited for, a while.
listing() {
    local left
    for ((i = 0; i < 3000; i++)); do
        left=$(cd "$work/$1" && ls -A)
        [[ $left == "$2" ]] && return 0
        sleep 0.01
    done
    fail "$3: left in $1: $left"
}
# closed FILE...: waits until no process has any FILE open: wine's server
# closes the files of a program ended outright just after its status, and
# a run meanwhile takes them for a live run's. A while.
closed() {
    local file open
    for ((i = 0; i < 3000; i++)); do
        open=
        for file; do
            find /proc/[0-9]*/fd -lname "$file" 2>/dev/null | grep -q . && open=yes
        done
        [[ -z $open ]] && return 0
        sleep 0.01
    done
    fail "still open: $*"
}
earlier_kept() {
    [[ $(cat "$work/out/1x.pch") == old ]] || fail "$1: the earlier output changed"
}
programs_folder=$'1Template.pch\ntindrel2-convert.exe'

# hold_output: the next run started is held once it has written half a
# megabyte of its output's temporary file.
hold_output() {
    hold_writes "$work" /.1x.pch.partial 524288
}
# held_run WHAT: waits until the run is held writing its output.
held_run() {
    if ! wait_held; then
        fail "no run was held $1"
        return 1
    fi
    [[ -e $work/out/.1x.pch.partial ]] || fail "$1: no temporary file of the output"
}

# A Ctrl+C while the output is written.
echo old >"$work/out/1x.pch"
hold_output
start long log "$work/sample.raw"
held=()
if held_run "writing its output" && [[ -n $pid ]]; then
    kill -INT "$pid"
fi
ended "$launcher" "$interrupted" "SIGINT while writing" "$work/log"
release_hold
listing long "$programs_folder" "SIGINT while writing"
listing out 1x.pch "SIGINT while writing"
earlier_kept "SIGINT while writing"

# A Ctrl+C while the run waits for another to end: no handler of the run's
# own names is set yet, and wine's default handling would end it with 0.
# The run that holds the turn is held writing meanwhile, so that it can't
# end first however slow the machine is.
hold_output
start long log "$work/sample.raw"
held=()
writer=$launcher writer_pid=$pid
if held_run "writing its output" && [[ -n $writer_pid ]]; then
    start short log2 "$work/sample.raw"
    if wait_line "$work/log2" "Modified to have some visuals" "waiting its turn" && [[ -n $pid ]]; then
        kill -INT "$pid"
    fi
    ended "$launcher" "$interrupted" "SIGINT while waiting its turn" "$work/log2"
    [[ -e $work/out/.1x.pch.partial ]] || fail "the run that held the turn ended too soon"
fi
if [[ -n $writer_pid ]]; then
    kill -INT "$writer_pid"
fi
ended "$writer" "$interrupted" "SIGINT to the run that held the turn" "$work/log"
release_hold
listing short "$programs_folder" "SIGINT while waiting its turn"
listing out 1x.pch "SIGINT while waiting its turn"
earlier_kept "SIGINT while waiting its turn"

# reading SIGNAL STATUS: the signal given as the run reads its sample from
# standard input, before its run starts: a byte is taken from a pipe, and
# the next read waits. The copy of standard input the run writes, in the
# prefix's Temp, is then in $copy.
reading() {
    local what="SIG$1 while reading the sample" feeder
    rm -f "$work/stdin" "$work/read"
    mkfifo "$work/stdin"
    python3 - "$work/stdin" "$work/read" <<'EOF' &
import fcntl, os, sys, termios, time
pipe = os.open(sys.argv[1], os.O_WRONLY)
os.write(pipe, b"\x80")
for _ in range(3000):
    if int.from_bytes(fcntl.ioctl(pipe, termios.FIONREAD, b"\0\0\0\0"), "little") == 0:
        open(sys.argv[2], "w").close()
        break
    time.sleep(0.01)
time.sleep(300) # the pipe held open until this script ends it
EOF
    feeder=$!
    start short log - "$work/stdin"
    copy=
    if wait_for "$work/read" "reading its sample" && [[ -n $pid ]]; then
        copy=$(find "/proc/$pid/fd" -mindepth 1 -exec readlink {} \; 2>/dev/null | grep -m1 '/tindrel2-stdin-' || true)
        kill -"$1" "$pid"
    fi
    ended "$launcher" "$2" "$what" "$work/log"
    kill "$feeder"
    wait "$feeder" || true
    [[ -n $copy ]] || fail "$what: no copy of standard input was seen"
    [[ ! -s $work/log ]] || fail "$what: the run said: $(cat "$work/log")"
    listing short "$programs_folder" "$what"
    listing out 1x.pch "$what"
}

# A Ctrl+C as it reads its sample removes the copy.
reading INT "$interrupted"
[[ -z $copy || ! -e $copy ]] || fail "SIGINT while reading the sample: the copy of standard input stays: $copy"
# SIGTERM leaves it, and the next run that copies standard input sweeps it.
reading TERM 143
if [[ -n $copy ]]; then
    [[ -e $copy ]] || fail "SIGTERM while reading the sample: the copy went, which wine does not do"
    closed "$copy"
    wine "$work/short/tindrel2-convert.exe" - "$work/out/y" <"$work/sample.raw" >"$work/log" 2>&1 ||
        fail "the run after SIGTERM while reading failed: $(cat "$work/log")"
    [[ ! -e $copy ]] || fail "the run after SIGTERM while reading left the copy: $copy"
    rm -f "$work/out/1y.pch"
fi

# SIGTERM and SIGHUP end the program outright; the next run of those names
# in that folder, from a short template, sweeps what they left.
for case in TERM:143 HUP:129; do
    signal=${case%:*} wanted=${case#*:}
    hold_output
    start long log "$work/sample.raw"
    held=()
    if held_run "writing its output" && [[ -n $pid ]]; then
        kill -"$signal" "$pid"
    fi
    ended "$launcher" "$wanted" "SIG$signal while writing" "$work/log"
    release_hold
    earlier_kept "SIG$signal while writing"
    closed "$work/out/.1x.pch.partial" "$work/long/Temp"
    mv "$work/long/1Template.pch" "$work/long.pch"
    cp "$work/short/1Template.pch" "$work/long/1Template.pch"
    wine "$work/long/tindrel2-convert.exe" "$work/sample.raw" "$work/out/x" >"$work/log" 2>&1 ||
        fail "the run after SIG$signal failed: $(cat "$work/log")"
    mv "$work/long.pch" "$work/long/1Template.pch"
    listing long "$programs_folder" "the run after SIG$signal"
    listing out 1x.pch "the run after SIG$signal"
    [[ $(cat "$work/out/1x.pch") != old ]] || fail "the run after SIG$signal wrote no output"
    echo old >"$work/out/1x.pch"
done
exit $status
