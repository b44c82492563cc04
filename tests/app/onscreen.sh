#!/usr/bin/env bash
# The main window stays whole on its screen under a window manager (openbox): moved to the top or
# the bottom of the screen, the window a run has grown stands whole inside the work area, with the
# heights of the layout, and so does the window the next choice shrinks; on a screen lower than
# the grown window (SONGSHIFT_SCREEN=1280x400), the grown window stands at the area's top.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

for i in 1 2 3; do printf '/nowhere/%d.mp3\r\n' "$i"; done >"$work/missing.m3u"

# Chooses the action menu's item N as choose_action does, pressing the arrow button again when
# the menu has not come a few seconds after a press (a press the window manager took for itself).
choose() {
    local tries
    x windowfocus --sync "$main"
    for tries in $(seq 1 10); do
        click_at $((5160 + 255 / 2)) "$(button_y)"
        for _ in $(seq 1 30); do
            find_popup && break 2
            sleep 0.1
        done
    done
    find_popup || fail "the action menu did not open"
    local keys=()
    for _ in $(seq 1 "$1"); do keys+=(Down); done
    x key --clearmodifiers "${keys[@]}" Return
    eventually "the action menu to close" no_other_window
}

start_window_manager
start_program
x windowfocus --sync "$main"
read -r area_x area_y area_w area_h < <(timeout 10 xprop -root _NET_WORKAREA |
    sed 's/.*= //; s/,//g' | awk '{ print $1, $2, $3, $4 }')
# The frame the window manager draws: left, right, top, bottom.
read -r frame_l frame_r frame_t frame_b < <(timeout 10 xprop -id "$main" _NET_FRAME_EXTENTS |
    sed 's/.*= //; s/,//g')

# "Подсчитать размер..." slides the destination panel away: the window's rest is the hidden layout.
choose 1
bar=910
press_playlist_picker
type_into_dialog "$work/missing.m3u" "the playlist dialog"
rest=$(px $((1965 - 375)))
grown=$(px $((6605 - 375)))
eventually "the hidden layout" client_height_is "$rest"

# Whether the whole window, frame included, lies inside the work area; the top first where it is
# higher than the area. Only a window at rest is judged: the window system's report of a window
# in motion may give the place of one step and the size of another (every step is checked
# offscreen, in tests/menu and tests/app/test_twoscreens.cpp).
whole_on_screen() {
    local at_x at_y w h
    read -r at_x at_y w h < <(geometry_of "$main")
    [ $((at_x - frame_l)) -ge "$area_x" ] && [ $((at_y - frame_t)) -ge "$area_y" ] &&
        { [ $((at_y + h + frame_b)) -le $((area_y + area_h)) ] ||
            [ $((at_y - frame_t)) -eq "$area_y" ]; } &&
        [ $((at_x + w + frame_r)) -le $((area_x + area_w)) ]
}
# Whether the window stands whole on screen with a client area HEIGHT pixels high.
rests_on_screen() { client_height_is "$1" && whole_on_screen; }

# Cases: the window's frame moved to the top and to the bottom of the area. Grown, its top stands
# at the area's top (also when it is higher than the area), or its bottom at the area's bottom.
case_number=0
for place in top bottom; do
    case_number=$((case_number + 1))
    if [ "$place" = top ]; then
        to_y=$((area_y + frame_t))
    else
        to_y=$((area_y + area_h - frame_b - rest))
    fi
    x windowmove --sync "$main" 100 "$to_y"
    eventually "case $case_number: the window moved" rests_on_screen "$rest"
    eventually "case $case_number: the run to start" press_run_until_taller "$rest"
    eventually "case $case_number: the run to end" run_is_over
    within_bound rests_on_screen "$grown" ||
        fail "case $case_number: the grown window is not whole on screen: $(geometry_of "$main")"
    read -r _ grown_y _ _ < <(geometry_of "$main")
    if [ "$place" = top ] || [ $((grown + frame_t + frame_b)) -ge "$area_h" ]; then
        within_a_pixel "$grown_y" $((area_y + frame_t)) ||
            fail "case $case_number: the grown window stands at $grown_y, not at the area's top"
    else
        within_a_pixel $((grown_y + grown + frame_b)) $((area_y + area_h)) ||
            fail "case $case_number: the grown window's bottom is not the area's: $(geometry_of "$main")"
    fi
    # "Копирование файлов" shrinks it back to its rest, whole on screen; "Подсчитать размер..."
    # slides the panel away there again.
    bar=5550
    choose 2
    within_bound rests_on_screen "$(px 2430)" ||
        fail "case $case_number: the window at rest is not whole on screen: $(geometry_of "$main")"
    bar=1750
    choose 1
    bar=910
    eventually "case $case_number: the hidden layout again" client_height_is "$rest"
done

close_and_expect_exit
echo "onscreen: passed"
