#!/usr/bin/env bash
# Runs a command with the toolkit's settings, cache and data folders in a
# temporary folder of its own, removed afterwards: what the program's file
# dialogs remember stays out of the home of whoever runs the tests.
#
# Usage: with_own_settings.sh COMMAND [ARGS...]
set -euo pipefail

own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
export XDG_CONFIG_HOME="$own/config" XDG_CACHE_HOME="$own/cache" XDG_DATA_HOME="$own/data"
"$@"
