#!/usr/bin/env bash
# Drives the real program in an X server the way a person does: chooses "Копирование файлов" from
# the arrow button's menu, types the playlist and the destination folder into the real dialogs,
# starts the run, copies the log out through the clipboard and compares it, checks the grown
# window and the copied files, and closes the window. Every wait polls a condition, with a bound.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

# The fixture: three tiny songs, a playlist in the extended form with CR LF line ends, and a
# destination folder that already holds the second song with other content.
mkdir -p "$work/music" "$work/dest"
printf 'intro' >"$work/music/a.mp3"
printf 'song' >"$work/music/b.mp3"
printf 'outro' >"$work/music/c.mp3"
printf 'already here' >"$work/dest/b.mp3"
printf '#EXTM3U\r\n#EXTINF:1,A\r\n%s\r\n#EXTINF:1,B\r\n%s\r\n%s\r\n' \
    "$work/music/a.mp3" "$work/music/b.mp3" "$work/music/c.mp3" >"$work/best.m3u"

start_program
within_a_pixel "$rest_height" "$(px 2430)" ||
    fail "client height at rest is $rest_height px, expected $(px 2430) (2430 twips)"

# The action menu: the arrow button Command7 in the button bar Frame2 (top 1750).
x windowfocus --sync "$main"
click_at $((5160 + 255 / 2)) $((1750 + 120 + 375 / 2))
eventually "the action menu" find_popup
read -r menu_x menu_y _ _ < <(geometry_of "$popup")
pointer_y=$(x getmouselocation --shell | sed -n 's/^Y=//p')
expected_menu_x=$((rest_x + $(px 2880)))
within_a_pixel "$menu_x" "$expected_menu_x" ||
    fail "the menu opened at x $menu_x, expected $expected_menu_x (Command3's left)"
[ "$menu_y" -eq "$pointer_y" ] || fail "the menu opened at y $menu_y, the pointer is at $pointer_y"
# The second item is "Копирование файлов".
x key --clearmodifiers Down Down Return
eventually "the action menu to close" no_popup

pick_paths "$work/best.m3u" "$work/dest"

# The run button Command3, enabled by the menu choice.
click_at $((2880 + 2300 / 2)) $((1750 + 120 + 375 / 2))

# The window grows to 6605 twips, whose client area is 375 twips less, and 1900 twips higher.
grown_height=$(px $((6605 - 375)))
grown() {
    local h
    read -r _ _ _ h < <(geometry_of "$main")
    [ "$h" -ge $((grown_height - 1)) ]
}
eventually "the window to grow" grown

# Ctrl+A, Ctrl+C in the log box Text5 until the log's closing line is there.
log_complete() { copy_log && [[ "$log" == *"закончена." ]]; }
eventually "the end of the run in the log" log_complete

expect_copy_log

read -r _ grown_y _ height < <(geometry_of "$main")
within_a_pixel "$height" "$grown_height" ||
    fail "client height after the run is $height px, expected $grown_height ((6605 - 375) twips)"
rise=$((rest_y - grown_y))
within_a_pixel "$rise" "$(px 1900)" ||
    fail "the window rose by $rise px, expected $(px 1900) (1900 twips)"

expect_copied_files "$work"

close_and_expect_exit
echo "e2e: passed"
