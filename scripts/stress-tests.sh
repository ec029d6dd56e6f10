#!/usr/bin/env bash
# Runs the window tests (the Qt Test programs of the window and the real
# program in an X server, and that of the Windows edition under wine when
# build-windows has been built) and the tests of runs that meet (runs at
# once on one folder or one output name, killed, interrupted, with what
# other users leave in their way; under wine too) ROUNDS times in a row,
# then ROUNDS times beside twice as many busy loops as CPUs, and prints how
# many rounds passed each way: tests that depend on timing show it here.
#
# Usage: scripts/stress-tests.sh [ROUNDS]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-20}
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [ROUNDS]" >&2; exit 2; }
cpus=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$cpus" >/dev/null

# The window tests of the Linux edition, without the one that runs them all
# again with an empty home.
linux_tests='^ui\.(application|controls|speedbutton|filedialogs|frmmain|modalguard|e2e_xvfb)$'
linux_tests+='|^Stress\.|RunsMeeting\.|^SharedFolders\.|Interrupted\.|^SharedDirectory\.'
# What other users and killed runs leave in a run's way.
linux_tests+='|Foreign\.'
windows=
if [ -f build-windows/CTestTestfile.cmake ]; then
    cmake --build build-windows -j "$cpus" >/dev/null
    windows=yes
fi

logs=$(mktemp -d /tmp/stress-tests.XXXXXX)
load_pids=()
stop_load() {
    local pid
    for pid in "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${load_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    load_pids=()
}
trap stop_load EXIT

# One round: every window test once, one after the other; true when all pass.
round() {
    local log=$1
    ctest --test-dir build -R "$linux_tests" --timeout 120 --output-on-failure >"$log" 2>&1 || return 1
    if [ -n "$windows" ]; then
        # The prefix is made by the first round that needs it.
        ctest --test-dir build-windows -R '^(win32ui\.e2e_xvfb|windows\.meeting|windows\.interrupt|windows\.foreign)$' --timeout 300 \
            --output-on-failure >>"$log" 2>&1 ||
            return 1
    fi
}

# Runs the rounds of one way and prints its line: $1 names the way in the
# logs' names, $2 in the line.
rounds_of() {
    local way=$1 label=$2 passed=0 i failed=()
    for ((i = 1; i <= rounds; i++)); do
        if round "$logs/$way-$i.log"; then
            passed=$((passed + 1))
            rm -f "$logs/$way-$i.log"
        else
            failed+=("$i")
        fi
    done
    echo "$label: $passed of $rounds rounds passed"
    if [ ${#failed[@]} -gt 0 ]; then
        echo "  failed rounds: ${failed[*]} (logs in $logs/$way-N.log)"
        for i in "${failed[@]}"; do
            grep -E '^ *[0-9]+ - |FAIL' "$logs/$way-$i.log" | sed 's/^/    /' || true
        done
    fi
    [ "$passed" -eq "$rounds" ]
}

tests="Linux window tests, e2e and runs that meet"
[ -n "$windows" ] && tests="$tests, wine e2e and runs that meet"
status=0

rounds_of quiet "$tests, in a row" || status=1

loops=$((2 * cpus))
if command -v stress-ng >/dev/null; then
    stress-ng --cpu "$loops" --quiet &
    load_pids+=($!)
    busy="$loops stress-ng CPU workers"
else
    for ((i = 0; i < loops; i++)); do
        (while :; do :; done) &
        load_pids+=($!)
    done
    busy="$loops busy loops"
fi
rounds_of loaded "$tests, with every CPU busy twice over ($busy)" || status=1
stop_load

[ "$status" -eq 0 ] && rm -rf "$logs"
exit "$status"
