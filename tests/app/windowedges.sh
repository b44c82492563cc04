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

# Whether the window stands within a pixel of X Y with a client area HEIGHT pixels high. The
# window system takes a step's place and size as they come, so the test waits for the last.
stands_at() {
    local at_x at_y height
    read -r at_x at_y _ height < <(geometry_of "$main")
    within_a_pixel "$at_x" "$1" && within_a_pixel "$at_y" "$2" && within_a_pixel "$height" "$3"
}
# Waits for the window to stand so, and fails with where it stands.
expect_stands_at() {
    local what=$1
    shift
    within_bound stands_at "$@" || fail "$what: the window stands at $(geometry_of "$main")"
}
# The window manager may show the frame's move before the window's.
x windowmove --sync "$main" 100 700
moved_x=100
moved_y=700
expect_stands_at "moved by the user" "$moved_x" "$moved_y" "$(px 2430)"

# "Подсчитать размер...": the destination panel slides away and the window gets shorter where
# it stands.
choose_action 1
expect_stands_at "the size choice, where it stood" "$moved_x" "$moved_y" "$(px $((1965 - 375)))"

bar=910
press_playlist_picker
type_into_dialog "$work/thirty.m3u" "the playlist dialog"
click_at $((2880 + 2300 / 2)) "$(button_y)"
# The growth raises the top by 10 twips a step, 232 steps from the hidden layout.
expect_stands_at "the size run, grown from where it stood" "$moved_x" $((moved_y - $(px 2320))) \
    "$(px $((6605 - 375)))"
eventually "the size run to end" run_is_over

# "Удаление файлов" shrinks it back by the 190 steps a run from rest takes and slides the panel
# away; the run grows it 230 steps from there, past the rest layout's log height.
bar=5550
choose_action 4
expect_stands_at "the delete choice, shrunk where it stood" "$moved_x" $((moved_y - $(px 420))) \
    "$(px $((2015 - 375)))"
bar=960
# A click that the window manager takes for itself is pressed again, as a person would; one
# during the growth is not taken.
press_until_growing() {
    local h
    read -r _ _ _ h < <(geometry_of "$main")
    [ "$h" -gt "$(px $((2015 - 375)))" ] && return 0
    find_dialog && return 0
    click_at $((2880 + 2300 / 2)) "$(button_y)"
    return 1
}
eventually "the delete run to start" press_until_growing
eventually "the delete warning" find_dialog
x windowfocus --sync "$dialog"
x key --clearmodifiers Return
eventually "the delete warning to close" dialog_gone
expect_stands_at "the delete run, grown from where it stood" "$moved_x" \
    $((moved_y - $(px 2720))) "$(px $((6615 - 375)))"
deleted() { copy_log && [[ "$log" == *"Обработка плейлиста  thirty.m3u  закончена." ]]; }
eventually "the delete run to end" deleted
[ ! -e "$work/music/song30.mp3" ] || fail "the delete run left song30.mp3"

# The log's lowest line in view, just above the bar (at 5560 twips), is its closing line: from
# there to the end of the log is that line alone.
printf '%s' "$no_copy_yet" | timeout 10 xclip -i -selection clipboard 2>/dev/null || true
click_at 400 $((5560 - 60))
x key --clearmodifiers shift+ctrl+End ctrl+c
within_bound log_copied || fail "the end of the log was not copied"
[[ "$log" == *"закончена." && "$log" != *$'\n'* ]] ||
    fail "the line just above the button bar is not the log's last: '$log'"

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
