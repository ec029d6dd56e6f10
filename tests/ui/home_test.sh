#!/usr/bin/env bash
# The window tests leave the home of whoever runs them as it was: run with
# HOME an empty folder and no settings folders of their own given, nothing
# may appear there.
#
# Usage: home_test.sh BINDIR E2E_SCRIPT SAMPLE
set -euo pipefail

bindir=$1
e2e=$2
sample=$3
here=$(cd "$(dirname "$0")" && pwd)

home=$(mktemp -d)
log=$(mktemp)
# The programs in a folder of this test's own, with the templates, so that
# their runs share no program folder with the tests beside this one.
own=$(mktemp -d)
trap 'rm -rf "$home" "$log" "$own"' EXIT
cp "$bindir"/{tst_filedialogs,tst_frmmain,tst_application,tst_modalguard,Tindrel2,tindrel2-convert} \
    "$bindir"/[1-4]Template.pch "$own/"
bindir=$own
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
export HOME="$home"

status=0
for program in tst_filedialogs tst_frmmain tst_application tst_modalguard; do
    if ! QT_QPA_PLATFORM=offscreen "$bindir/$program" >"$log" 2>&1; then
        echo "FAIL: $program"
        cat "$log"
        status=1
    fi
done
# The real program in its X server, as ctest runs it.
if ! "$here/with_own_settings.sh" "$e2e" "$bindir" "$sample" >"$log" 2>&1; then
    echo "FAIL: $e2e"
    cat "$log"
    status=1
fi

left=$(find "$home" -mindepth 1)
if [ -n "$left" ]; then
    echo "FAIL: written under HOME:"
    echo "$left"
    exit 1
fi
[ "$status" -eq 0 ] && echo "nothing written under HOME"
exit "$status"
