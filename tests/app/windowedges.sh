#!/usr/bin/env bash
# The main window under a window manager (openbox), as a person uses it: moved elsewhere, it
# grows and shrinks where it stands; after a size run and a delete run of 30 songs the log's
# closing line is on screen above the button bar; the About window opens active, so that Enter
# closes it.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

mkdir -p "$work/music"
write_songs() {
    local i
    for i in $(seq 1 30); do printf 'song %d' "$i" >"$work/music/song$i.mp3"; done
}
write_songs
for i in $(seq 1 30); do printf '%s\r\n' "$work/music/song$i.mp3"; done >"$work/thirty.m3u"

start_window_manager
start_program
x windowfocus --sync "$main"

# Where the window stands, within a pixel of X Y.
stands_at() {
    local at_x at_y
    read -r at_x at_y _ _ < <(geometry_of "$main")
    within_a_pixel "$at_x" "$1" && within_a_pixel "$at_y" "$2"
}
x windowmove --sync "$main" 100 700
read -r moved_x moved_y _ _ < <(geometry_of "$main")
[ "$moved_y" -gt "$rest_y" ] || fail "the window did not move down (at $moved_x,$moved_y)"

# "Подсчитать размер...": the destination panel slides away and the window gets shorter where
# it stands.
choose_action 1
eventually "the hidden layout" client_height_is "$(px $((1965 - 375)))"
stands_at "$moved_x" "$moved_y" || fail "the size choice moved the window: $(geometry_of "$main")"

bar=910
press_playlist_picker
type_into_dialog "$work/thirty.m3u" "the playlist dialog"
click_at $((2880 + 2300 / 2)) "$(button_y)"
grown() { client_height_is "$(px $((6605 - 375)))"; }
eventually "the window to grow" grown
eventually "the size run to end" run_is_over
# The growth raises the top by 10 twips a step, 232 steps from the hidden layout.
stands_at "$moved_x" $((moved_y - $(px 2320))) ||
    fail "the window did not grow from where it stood: $(geometry_of "$main")"

# "Удаление файлов" shrinks it back by the 190 steps a run from rest takes and slides the panel
# away; the run grows it 230 steps from there, past the rest layout's log height.
bar=5550
choose_action 4
eventually "the delete layout" client_height_is "$(px $((2015 - 375)))"
stands_at "$moved_x" $((moved_y - $(px 420))) ||
    fail "the delete choice did not shrink the window where it stood: $(geometry_of "$main")"
bar=960
click_at $((2880 + 2300 / 2)) "$(button_y)"
eventually "the delete warning" find_dialog
x windowfocus --sync "$dialog"
x key --clearmodifiers Return
eventually "the delete warning to close" dialog_gone
eventually "the window to grow" client_height_is "$(px $((6615 - 375)))"
deleted() { copy_log && [[ "$log" == *"Обработка плейлиста  thirty.m3u  закончена." ]]; }
eventually "the delete run to end" deleted
[ ! -e "$work/music/song30.mp3" ] || fail "the delete run left song30.mp3"
stands_at "$moved_x" $((moved_y - $(px 2720))) ||
    fail "the delete run did not grow the window from where it stood: $(geometry_of "$main")"

# The log's lowest line in view, just above the bar (at 5560 twips), is its closing line: from
# there to the end of the log is that line alone.
click_at 400 $((5560 - 60))
x key --clearmodifiers shift+ctrl+End ctrl+c
tail_of_log=$(timeout 10 xclip -o -selection clipboard 2>/dev/null)
[[ "$tail_of_log" == *"закончена." && "$tail_of_log" != *$'\n'* ]] ||
    fail "the line just above the button bar is not the log's last: '$tail_of_log'"

# The About window, opened by a click, is the active window: Enter reaches its OK button.
bar=5560
click_at $((120 + 1215 / 2)) "$(button_y)"
eventually "the About window" find_dialog
about=$dialog
is_active() { [ "$(x getactivewindow 2>/dev/null)" = "$1" ]; }
eventually "the About window to be active" is_active "$about"
x key --clearmodifiers Return
eventually "Enter to close the About window" dialog_gone

close_and_expect_exit
echo "windowedges: passed"
