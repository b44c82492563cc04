#!/usr/bin/env bash
# Starts the real program in an X server plainly, then with Qt's own command-line options, and
# expects the same window pixel for pixel: the program reads no command line. A scale factor from
# the environment, as a desktop sets it, still makes the window larger.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
grabber=$3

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
