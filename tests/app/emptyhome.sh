#!/usr/bin/env bash
# Starts the real program with an empty home, picks a playlist and a folder through its dialogs,
# opens and closes the About window, ends the program and expects the home to be as empty as
# before: the program keeps no settings, history or cache of its own.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

mkdir -p "$work/music" "$work/dest"
printf 'intro' >"$work/music/a.mp3"
printf '%s\n' "$work/music/a.mp3" >"$work/best.m3u"
[ -z "$(find "$HOME" -mindepth 1)" ] || fail "the home is not empty before the start"

start_program
pick_paths "$work/best.m3u" "$work/dest"

# The About button Command6, the first of the button bar.
x windowfocus --sync "$main"
click_at $((120 + 1215 / 2)) "$(button_y)"
eventually "the About window" find_dialog
"$closer" "$dialog" || fail "the About window could not be asked to close"
eventually "the About window to close" no_other_window

close_and_expect_exit
# Fontconfig, not the program, keeps a cache of the system's fonts there when the system's own is
# out of date (as a plain user's package build can meet it).
left=$(cd "$HOME" && find . -mindepth 1 -not -path ./.cache -not -path './.cache/fontconfig*')
[ -z "$left" ] || fail "the program left in its home: $(printf '%s ' $left)"
echo "emptyhome: passed"
