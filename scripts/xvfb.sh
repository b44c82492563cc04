#!/usr/bin/env bash
# Runs a command in an X server of its own (Xvfb, one 1280x1024 screen of 24 bits, or the size
# SONGSHIFT_SCREEN gives) on a display the server picks itself, so that two runs at once never
# share one; the server ends with it.
#   scripts/xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
dir=$(mktemp -d)
server=""
finish() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of its file whatever display the entry names, and its display
# is not known before it starts.
: >"$dir/auth"
xauth -q -f "$dir/auth" add :0 . "$cookie"
mkfifo "$dir/display"
Xvfb -displayfd 3 -auth "$dir/auth" -nolisten tcp -screen 0 "${SONGSHIFT_SCREEN:-1280x1024}x24" \
    3>"$dir/display" </dev/null >"$dir/log" 2>&1 &
server=$!
number=""
read -r -t 60 number <"$dir/display" || true
if [ -z "$number" ]; then
    echo "xvfb.sh: the X server did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
export DISPLAY=:$number XAUTHORITY=$dir/auth
xauth -q add "$DISPLAY" . "$cookie"
status=0
"$@" || status=$?
# Its messages but those of the search for a free display, which meets the displays in use.
messages=$(grep -v -e 'SocketCreateListener() failed' -e 'server already running' "$dir/log" || true)
if [ "$status" -ne 0 ] && [ -n "$messages" ]; then
    echo "xvfb.sh: the X server's messages:" >&2
    printf '%s\n' "$messages" >&2
fi
exit "$status"
