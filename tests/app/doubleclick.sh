#!/usr/bin/env bash
# The run button Command3 and the abort button Command5 stand in one place. In the real program
# under X, with real double clicks: the second click lands on the button the first click has just
# brought there, and is not taken. Then Space, Space: the second Space reaches the abort button.
# Last, a double and a triple click on the run button whose first click's run is over before the
# next press: no later press starts a run again.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

# A size run that lasts some seconds: entries that name no file, each failing quickly.
awk 'BEGIN { for (i = 1; i <= 500000; i++) printf "/nowhere/s%d.mp3\r\n", i }' \
    >"$work/long.m3u"

start_program
x windowfocus --sync "$main"
# "Подсчитать размер..." is the menu's first item.
click_at $((5160 + 255 / 2)) $((1750 + 120 + 375 / 2))
eventually "the action menu" find_popup
x key --clearmodifiers Down Return
eventually "the action menu to close" no_popup
press_playlist_picker
type_into_dialog "$work/long.m3u" "the playlist dialog"

finished="Обработка плейлиста  long.m3u  закончена."
aborted="Прервано пользователем ..."
run_ended() { copy_log && [[ "$log" == *"$finished" || "$log" == *"$aborted" ]]; }
last_line() { printf '%s' "$log" | tail -n 1; }

# The button bar of the grown window stands at 5550 twips (grown from the hidden layout).
place_x=$((2880 + 2300 / 2))
place_y=$((5550 + 120 + 375 / 2))

# A first run grows the window; from then on the run button hides as soon as it is pressed.
read -r _ _ _ hidden_height < <(geometry_of "$main")
# The first click after the file dialog may go to closing its completion list, as a person's
# would; a click during the growth is not taken, so the button is clicked until the window grows.
press_until_growing() {
    local h
    read -r _ _ _ h < <(geometry_of "$main")
    [ "$h" -gt "$hidden_height" ] && return 0
    click_at $((2880 + 2300 / 2)) $((910 + 120 + 375 / 2))
    return 1
}
eventually "the first run to start" press_until_growing
grown() {
    local h
    read -r _ _ _ h < <(geometry_of "$main")
    [ "$h" -ge $(($(px $((6605 - 375))) - 1)) ]
}
# Clicks into the log before then could land on a button that the growing window moves by.
eventually "the window to grow" grown
eventually "the first run to end" run_ended
[[ "$log" == *"$finished" ]] || fail "the first run ended with: $(last_line)"

# A double click on the run button: the second click meets the abort button, and the run goes on.
point_at "$place_x" "$place_y"
x click --repeat 2 --delay 100 1
eventually "the double-clicked run to end" run_ended
[[ "$log" == *"$finished" && "$log" != *"$aborted"* ]] ||
    fail "a double click on the run button ended the run with: $(last_line)"

# A double click on the abort button: the second click meets the run button, and no run starts.
# The double click comes once the run is past its count, so that the first click's abort ends
# the run at once; this run has entries enough to be going long after that.
awk 'BEGIN { for (i = 1; i <= 2000000; i++) printf "/nowhere/%d\r\n", i }' >"$work/long.m3u"
click_at "$place_x" "$place_y"
# The log of the run before ends with its closing line.
processing() {
    copy_log && [[ "$log" == *"Начало обработки MP3 файлов ..."* && "$log" != *"$finished" ]]
}
eventually "the run to begin its entries" processing
point_at "$place_x" "$place_y"
x click --repeat 2 --delay 100 1
eventually "the aborted run to end" run_ended
[[ "$log" == *"$aborted" ]] || fail "a double click on the abort button left the log at: $(last_line)"

# Space, Space: the run button gets the focus by a press that slides off it, without a click.
point_at "$place_x" "$place_y"
x mousedown 1
point_at 2000 $((5550 + 120 + 375 / 2))
x mouseup 1
x key --clearmodifiers space space
eventually "the run started with Space to end" run_ended
[[ "$log" == *"$aborted" ]] || fail "Space, Space left the log at: $(last_line)"
if find_popup; then
    fail "the second Space opened the action menu"
fi

# A copy of three songs, over before the second click of a double click comes.
mkdir -p "$work/music" "$work/dest"
for song in a b c; do printf '%s' "$song" >"$work/music/$song.mp3"; done
printf '%s\r\n' "$work/music/a.mp3" "$work/music/b.mp3" "$work/music/c.mp3" >"$work/short.m3u"
bar=5550
choose_action 2
bar=1750
eventually "the window back at rest" client_height_is "$(px 2430)"
pick_paths "$work/short.m3u" "$work/dest"
click_at "$place_x" "$(button_y)"
eventually "the window to grow" grown
short_run_over() { copy_log && [[ "$log" == *"Обработка плейлиста  short.m3u  закончена." ]]; }
eventually "the first copy to end" short_run_over
rm "$work/dest/"*.mp3
point_at "$place_x" "$place_y"
x click --repeat 2 --delay 200 1
copied_again() { [ -f "$work/dest/c.mp3" ] && short_run_over; }
eventually "the double-clicked copy to end" copied_again
if [[ "$log" == *"Error # 1044"* ]]; then
    fail "the second click of the double click ran the copy again: $log"
fi
[ "$(printf '%s' "$log" | grep -c '^[123])   [abc].mp3')" -eq 3 ] ||
    fail "the double-clicked copy did not copy all three: $log"

# A triple click on the run button: neither the second nor the third press runs the copy again.
rm "$work/dest/"*.mp3
point_at "$place_x" "$place_y"
x click --repeat 3 --delay 150 1
eventually "the triple-clicked copy to end" copied_again
if [[ "$log" == *"Error # 1044"* ]]; then
    fail "a later press of the triple click ran the copy again: $log"
fi

close_and_expect_exit
echo "doubleclick: passed"
