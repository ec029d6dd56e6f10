#!/usr/bin/env bash
# Runs a Windows program under wine as a user whom file permissions bind.
# Wine keeps a read-only attribute as missing write permission, which root
# passes by; so as root the program runs as the unprivileged user 65534,
# in a wine prefix, home and temporary folder of that user's own, made here
# on first use: the temporary folder the caller has may be one that user
# can't write, and wine keeps its server's socket there.
# A normal user runs it as it is, in the build folder's prefix.
#   unprivileged.sh STATE_DIR PROGRAM ARGS...
set -euo pipefail
state=$1
shift
# wine-run.sh: a run that wine itself fails is made once more.
run=$(dirname "$0")/wine-run.sh
if [[ $(id -u) -ne 0 ]]; then
    exec "$run" "$@"
fi
export HOME=$state/home WINEPREFIX=$state/wineprefix TMPDIR=$state/tmp
if [[ ! -d $TMPDIR ]]; then
    mkdir -p "$HOME" "$TMPDIR"
    chmod 700 "$TMPDIR"
    chown 65534:65534 "$state" "$HOME" "$TMPDIR"
fi
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
"${as_nobody[@]}" "$(dirname "$0")/make-wineprefix.sh" "$WINEPREFIX"
exec "${as_nobody[@]}" "$run" "$@"
