#!/usr/bin/env bash
# Makes the wine prefix of this build folder, once: a prefix that is
# already there is used as it is.
#   make-wineprefix.sh PREFIX
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
use_wine "$1"
make_wineprefix
