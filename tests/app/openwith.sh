#!/usr/bin/env bash
# Starts the real program as a file manager's "Open with" does, with a playlist in a folder of
# Cyrillic name as its argument and a second argument after it: the playlist field shows that
# playlist, and a copy run chosen from the menu then works on it.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

root="$work/Моя музыка"
mkdir -p "$root/music" "$root/dest"
printf 'intro' >"$root/music/a.mp3"
printf 'song' >"$root/music/b.mp3"
printf 'outro' >"$root/music/c.mp3"
printf 'already here' >"$root/dest/b.mp3"
printf '#EXTM3U\r\n%s\r\n%s\r\n%s\r\n' \
    "$root/music/a.mp3" "$root/music/b.mp3" "$root/music/c.mp3" >"$root/best.m3u"
printf '#EXTM3U\r\n' >"$work/other.m3u"

# Relative to the folder it starts in, as a file manager may pass it.
cd "$root"
start_program best.m3u "$work/other.m3u"

# The playlist field Text1, inside Picture1 of the panel Frame1, copied out through the clipboard.
field_text() {
    x windowfocus --sync "$main"
    click_at $((120 + 120 + 7215 / 2)) $((120 + 240 + 240 / 2))
    x key --clearmodifiers ctrl+a ctrl+c
    field=$(timeout 10 xclip -o -selection clipboard 2>/dev/null)
}
shows_the_playlist() { field_text && [ "$field" = "$root/best.m3u" ]; }
within_bound shows_the_playlist || fail "the playlist field shows '$field', not $root/best.m3u"

choose_action 2
press_folder_picker
type_into_dialog "$root/dest" "the folder dialog"
click_at $((2880 + 2300 / 2)) "$(button_y)"
eventually "the end of the run in the log" run_is_over
expect_copy_log
expect_copied_files "$root"

close_and_expect_exit
echo "openwith: passed"
