#!/usr/bin/env bash
# Runs a command with an empty temporary home of its own, removed afterwards, so that nothing it
# does reaches the user's files. Its folders are named, not unset: some libraries (Mesa's shader
# cache) fall back to the home of the password database, not $HOME.
#   tests/support/temphome.sh COMMAND [ARGUMENT...]
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
    XDG_DATA_HOME=$home/.local/share XDG_STATE_HOME=$home/.local/state
status=0
"$@" || status=$?
exit "$status"
