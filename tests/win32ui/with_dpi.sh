#!/usr/bin/env bash
# Runs a command in a copy of the wine prefix $WINEPREFIX whose screen has
# DPI dots per inch, so that the tests sharing the prefix keep 96. Wine,
# like Windows, takes the system DPI from HKCU\Control Panel\Desktop\LogPixels
# when it starts. The command learns the DPI from TINDREL2_DPI.
#
# Usage: with_dpi.sh DPI COPY COMMAND [ARGUMENT...]
#   COPY  the folder for the prefix's copy; made afresh, removed at the end
set -euo pipefail

dpi=$1
copy=$2
shift 2
[ -f "$WINEPREFIX/system.reg" ] || { echo "FAIL: no wine prefix at $WINEPREFIX"; exit 1; }
rm -rf "$copy"
cleanup() {
    # The copy's own wine server ends before its folder goes.
    wineserver -w 2>/dev/null || true
    rm -rf "$copy"
}
trap cleanup EXIT
cp -a "$WINEPREFIX" "$copy"
export WINEPREFIX=$copy TINDREL2_DPI=$dpi
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
wineserver -w
"$@"
