#!/usr/bin/env bash
# Starts the real program as a file manager's "Open with" does, with a playlist in a folder of
# Cyrillic name as its argument and a second argument after it: the playlist field shows that
# playlist, and a copy run chosen from the menu then works on it.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

mkdir -p "$work/music" "$work/dest" "$work/Моя музыка"
printf 'intro' >"$work/music/a.mp3"
printf 'song' >"$work/music/b.mp3"
printf 'outro' >"$work/music/c.mp3"
printf 'already here' >"$work/dest/b.mp3"
playlist="$work/Моя музыка/best.m3u"
printf '#EXTM3U\r\n%s\r\n%s\r\n%s\r\n' \
    "$work/music/a.mp3" "$work/music/b.mp3" "$work/music/c.mp3" >"$playlist"
printf '#EXTM3U\r\n' >"$work/other.m3u"

# Relative to the folder it starts in, as a file manager may pass it.
cd "$work/Моя музыка"
start_program best.m3u "$work/other.m3u"

shows_the_playlist() { field_text && [ "$field" = "$playlist" ]; }
within_bound shows_the_playlist || fail "the playlist field shows '$field', not $playlist"

choose_action 2
press_folder_picker
type_into_dialog "$work/dest" "the folder dialog"
click_at $((2880 + 2300 / 2)) "$(button_y)"
eventually "the end of the run in the log" run_is_over
expect_copy_log
expect_copied_files "$work"

close_and_expect_exit
echo "openwith: passed"
