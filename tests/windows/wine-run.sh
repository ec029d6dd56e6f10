#!/usr/bin/env bash
# Runs a Windows program under wine for ctest, as wine_run does
# (tests/lib/wine.sh): a run that wine itself fails is said and made once
# more; the program's own status is its status. Its output is shown once
# it has ended.
#   wine-run.sh PROGRAM ARGS...
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
wine_run /dev/null "$logs/out" "$logs/err" "$@" || status=$?
cat "$logs/out"
cat "$logs/err" >&2
exit "$status"
