#!/usr/bin/env bash
# Runs a Windows test program under wine with a small tmpfs mounted for
# it, named to the program as TINDREL2_SMALL_DISK (a Windows path on Z:).
# The mount lives in a mount namespace of this script's own: root makes
# one directly, another user inside a user namespace of its own. Wine
# opens files in its server, so the program gets a wine prefix of its own,
# whose server is started, and ended, inside the namespace.
#   small-disk.sh STATE_DIR SIZE_KIB PROGRAM ARGS...
set -euo pipefail
state=$1
size=$2
shift 2
if [[ -z ${TINDREL2_SMALL_DISK_NAMESPACE:-} ]]; then
    mkdir -p "$state"
    map=()
    [[ $(id -u) -ne 0 ]] && map=(--map-root-user)
    exec unshare "${map[@]}" --mount --propagation private \
        env TINDREL2_SMALL_DISK_NAMESPACE=1 "$0" "$state" "$size" "$@"
fi
# shellcheck source-path=SCRIPTDIR source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
use_wine "$state/wineprefix"
disk=$state/disk
mkdir -p "$disk"
mount -t tmpfs -o "size=${size}k,mode=0755" tmpfs "$disk"
# A server left by an earlier run would open files outside this namespace.
wineserver -k 2>/dev/null || true
make_wineprefix
trap 'wineserver -k 2>/dev/null || true' EXIT
export TINDREL2_SMALL_DISK="Z:${disk//\//\\}\\"
# wine-run.sh: a run that wine itself fails is made once more.
"$(dirname "$0")/wine-run.sh" "$@"
