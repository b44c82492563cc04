#!/usr/bin/env bash
# Runs a command with an empty temporary home of its own, removed afterwards, so that nothing it
# does reaches the user's files.
#   tests/support/temphome.sh COMMAND [ARGUMENT...]
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
status=0
"$@" || status=$?
exit "$status"
