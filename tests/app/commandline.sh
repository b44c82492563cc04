#!/usr/bin/env bash
# Starts the real program in an X server plainly, then with Qt's own command-line options, and
# expects the same window pixel for pixel: the program reads no command line. A scale factor from
# the environment, as a desktop sets it, still makes the window larger.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
grabber=$3

# Waits until the main window shows the same pixels twice in a row and keeps them in $work/$1.png.
# The pointer stays off the window, so that no button shows it hovering.
steady_picture() {
    x mousemove --sync 2 2
    rm -f "$work/previous.png"
    steady() {
        "$grabber" "$main" "$work/latest.png" 2>/dev/null || return 1
        if [ -f "$work/previous.png" ] &&
            "$grabber" --diff "$work/previous.png" "$work/latest.png" >/dev/null; then
            return 0
        fi
        mv "$work/latest.png" "$work/previous.png"
        return 1
    }
    eventually "a steady main window" steady
    mv "$work/latest.png" "$work/$1.png"
}

start_program
steady_picture plain
plain_width=$client_width
close_and_expect_exit

printf '* { background: red; color: yellow; }\n' >"$work/red.qss"
start_program -reverse -style windows -stylesheet "$work/red.qss" -platform offscreen \
    -display :4242 -geometry 200x100+0+0 -qwindowgeometry 200x100+0+0 -qwindowtitle Other
steady_picture options
close_and_expect_exit
differences=$("$grabber" --diff "$work/plain.png" "$work/options.png") ||
    fail "Qt's options changed the window: $differences"

QT_SCALE_FACTOR=2 start_program
[ "$client_width" -eq $((2 * plain_width)) ] ||
    fail "QT_SCALE_FACTOR=2 made the window $client_width pixels wide, not twice $plain_width"
close_and_expect_exit
echo "commandline: passed"
