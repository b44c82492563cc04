#!/usr/bin/env bash
# Starts the real program in an X server, finds its window titled "Songshift", closes it and
# expects the program to end with status 0.
set -u
program=$1
closer=$2
if [ -z "${SMOKE_INSIDE_X:-}" ]; then
    export SMOKE_INSIDE_X=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb

"$program" &
pid=$!
closed=""
for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "smoke: the program ended before its window was closed" >&2
        exit 1
    fi
    windows=$(xdotool search --name '^Songshift$' 2>/dev/null | tr '\n' ' ')
    # shellcheck disable=SC2086
    if [ -n "$windows" ] && "$closer" $windows 2>/dev/null; then
        closed=1
        break
    fi
    sleep 0.1
done
if [ -z "$closed" ]; then
    echo "smoke: no window titled Songshift could be closed" >&2
    kill "$pid"
    exit 1
fi
for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        echo "smoke: exit status $status"
        [ "$status" -eq 0 ]
        exit
    fi
    sleep 0.1
done
echo "smoke: the program did not end after its window was closed" >&2
kill "$pid"
exit 1
