# shellcheck shell=bash
# Wine helpers for the scripts that run the Windows edition: the same
# environment and the same kind of prefix everywhere. Sourced, not run.

# What every wine start gets: no debug output; neither Mono nor Gecko, so
# no prompts to fetch them; no menu builder, so no menu entries or file
# types under HOME; and a UTF-8 locale (always there as C.UTF-8), in which
# wine can spell every Windows name on disk. cmake/WineTests.cmake reads
# this line for the tests that ctest starts under wine: keep it one line.
wine_environment=(WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=" LC_ALL=C.UTF-8)

# Exports the environment above, WINEPREFIX=PREFIX and GStreamer's registry
# in it (see cmake/WineTests.cmake too); with HOME, a home
# of the caller's own too, made if need be: wine links the prefix's
# Desktop and Documents to it. Wine draws on X, never on Wayland.
# Usage: use_wine PREFIX [HOME]
use_wine() {
    export "${wine_environment[@]}"
    export WINEPREFIX=$1
    # Wine decodes audio through GStreamer, which keeps its plugin registry
    # under ~/.cache unless told otherwise: it goes with the prefix.
    export GST_REGISTRY_1_0=$WINEPREFIX/gstreamer-registry.bin
    if [ $# -gt 1 ]; then
        export HOME=$2
        mkdir -p "$HOME"
    fi
    unset WAYLAND_DISPLAY
}

# Makes the prefix $WINEPREFIX, once: a prefix that is there already is
# used as it is. Wine refuses a prefix of another user. wineboot's output
# is shown only when it fails.
# Usage: make_wineprefix
make_wineprefix() {
    local prefix=${WINEPREFIX:?make_wineprefix: no WINEPREFIX (use_wine first)} log
    if [ -f "$prefix/system.reg" ] && [ -d "$prefix/drive_c/windows" ]; then
        return 0
    fi
    if [ -e "$prefix" ] && [ ! -O "$prefix" ]; then
        echo "$prefix belongs to another user; wine will not use it" >&2
        return 1
    fi
    mkdir -p "$prefix"
    if ! log=$(wineboot -i 2>&1); then
        echo "wineboot -i failed: $log" >&2
        return 1
    fi
    # wineboot returns before the server has written the registry.
    wineserver -w
    [ -f "$prefix/system.reg" ] || { echo "wineboot made no registry in $prefix: $log" >&2; return 1; }
}

# Runs wine PROGRAM ARGS... with standard input from IN and its output in
# the files OUT and ERR; returns its status. Wine itself failing around
# the program is no status of the program: killed by signal N (status
# 128+N; the program's own statuses are below 128), or cut off from its
# server ("wine client error:" on standard error, which is wine's, not the
# program's), or ended with status 1 having printed nothing at all, which
# none of the programs run here does (status 1 is the converter's stop
# with a message on standard output; a test program always reports). That
# is said on this script's standard error and the run
# made once more, from the start, and said again when wine fails a second
# time. Any other failure, the program's own, is never retried.
# Usage: wine_run IN OUT ERR PROGRAM ARGS...
wine_run() {
    local in=$1 out=$2 err=$3 try status what
    shift 3
    for try in 1 2; do
        status=0
        wine "$@" <"$in" >"$out" 2>"$err" || status=$?
        if ((status > 128 && status <= 128 + 64)); then
            what="wine itself died of signal $((status - 128)) (status $status)"
        elif ((status != 0)) && [[ -f $err ]] && grep -q '^wine client error:' "$err"; then
            what="wine itself lost its server (status $status, $(grep -m 1 '^wine client error:' "$err"))"
        elif ((status == 1)) && [[ -f $out && -f $err && ! -s $out && ! -s $err ]]; then
            what="wine ended with status 1 before the program said anything"
        else
            return "$status"
        fi
        what="$what running ${1##*/} ${*:2}"
        if ((try == 1)); then
            echo "$what; running it once more" >&2
        else
            echo "$what, a second time: a failure of wine, not of the program" >&2
        fi
    done
    return "$status"
}

# Windows drawn as on Windows, for pictures and timings of the window:
# without a window manager wine draws the caption and the frame itself,
# with the fonts it brings (MS Sans Serif, and Marlett for the caption
# buttons), which this wine looks for only in the prefix's Fonts folder.
# A wine server that is not kept running (wineserver -p) has the settings
# on disk only once it has ended: wineserver -w after this, then.
# Usage: wine_windows_look
wine_windows_look() {
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
}

# A run held at one moment of its writing, for the tests that signal it
# there (tests/windows/write-hold.cpp, preloaded into wine): hold_writes
# builds that library once, into DIR, and makes the pipe that holds; a
# program started as "${held[@]}" wine PROGRAM ... then waits before the
# write that takes what it wrote to files whose names end in NAME past
# AFTER bytes, until release_hold. wait_held waits until it waits there;
# false after 30 s.
# Usage: hold_writes DIR NAME AFTER; wait_held; release_hold
hold_writes() {
    local library=$1/write-hold.so
    if [[ ! -f $library ]]; then
        g++ -std=c++20 -O2 -shared -fPIC -o "$library" "$(dirname "${BASH_SOURCE[0]}")/../windows/write-hold.cpp" -ldl
    fi
    hold_pipe=$1/hold
    rm -f "$hold_pipe" "$hold_pipe.held"
    mkfifo "$hold_pipe"
    # Open for both, so that neither end waits for the other: the library
    # reads it until it is closed.
    exec {hold_fd}<>"$hold_pipe"
    # shellcheck disable=SC2034 # for the scripts that source this
    held=(env "LD_PRELOAD=$library" "TINDREL2_HOLD_NAME=$2" "TINDREL2_HOLD_AFTER=$3" "TINDREL2_HOLD_PIPE=$hold_pipe")
}
wait_held() {
    local i
    for ((i = 0; i < 3000; i++)); do
        [[ -e $hold_pipe.held ]] && return 0
        sleep 0.01
    done
    return 1
}
release_hold() {
    exec {hold_fd}>&-
}
