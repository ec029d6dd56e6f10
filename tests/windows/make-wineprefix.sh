#!/usr/bin/env bash
# Makes the wine prefix of this build folder, once: a prefix that is
# already there is used as it is.
set -euo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [[ -f $prefix/system.reg && -d $prefix/drive_c/windows ]]; then
    exit 0
fi
if [[ -e $prefix && ! -O $prefix ]]; then
    echo "$prefix belongs to another user; wine will not use it" >&2
    exit 1
fi
mkdir -p "$prefix"
wineboot -i
# wineboot returns before the server has written the registry.
wineserver -w
test -f "$prefix/system.reg"
