#!/usr/bin/env bash
# The main window stays whole on its screen under a window manager (openbox): moved to the top or
# the bottom of the screen, a run's growth keeps every step of it inside the work area, with the
# heights of the layout, and the shrink of the next choice brings it back to where it stood, as
# far as its rest height lets it; on a screen lower than the grown window
# (SONGSHIFT_SCREEN=1280x400), the grown window stands at the area's top.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

for i in 1 2 3; do printf '/nowhere/%d.mp3\r\n' "$i"; done >"$work/missing.m3u"

start_window_manager
start_program
x windowfocus --sync "$main"
read -r area_x area_y area_w area_h < <(timeout 10 xprop -root _NET_WORKAREA |
    sed 's/.*= //; s/,//g' | awk '{ print $1, $2, $3, $4 }')
# The frame the window manager draws: left, right, top, bottom.
read -r frame_l frame_r frame_t frame_b < <(timeout 10 xprop -id "$main" _NET_FRAME_EXTENTS |
    sed 's/.*= //; s/,//g')

# "Подсчитать размер..." slides the destination panel away: the window's rest is the hidden layout.
choose_action 1
bar=910
press_playlist_picker
type_into_dialog "$work/missing.m3u" "the playlist dialog"
rest=$(px $((1965 - 375)))
grown=$(px $((6605 - 375)))
eventually "the hidden layout" client_height_is "$rest"

# Whether the whole window, frame included, lies inside the work area, within SLACK pixels (a
# sample taken while the window system takes one step's place and size may find them a step
# apart); the top first where it is higher than the area.
whole_on_screen() {
    local slack=${1:-0} at_x at_y w h
    read -r at_x at_y w h < <(geometry_of "$main")
    [ $((at_x - frame_l + slack)) -ge "$area_x" ] && [ $((at_y - frame_t + slack)) -ge "$area_y" ] &&
        { [ $((at_y + h + frame_b - slack)) -le $((area_y + area_h)) ] ||
            [ $((at_y - frame_t - slack)) -le "$area_y" ]; } &&
        [ $((at_x + w + frame_r - slack)) -le $((area_x + area_w)) ]
}
# Samples the window while it grows: every sample on screen, until it is grown.
grown_on_screen() {
    whole_on_screen 3 || fail "the growing window left the screen: $(geometry_of "$main")"
    client_height_is "$grown"
}

# Cases: where the window's frame is moved to (top, bottom), and where its top must stand
# grown: at the area's top, or so that its bottom is at the area's bottom.
case_number=0
for place in top bottom; do
    case_number=$((case_number + 1))
    if [ "$place" = top ]; then
        to_y=$((area_y + frame_t))
    else
        to_y=$((area_y + area_h - frame_b - rest))
    fi
    x windowmove --sync "$main" 100 "$to_y"
    read -r _ stood_y _ _ < <(geometry_of "$main")
    within_a_pixel "$stood_y" "$to_y" || [ "$place" = bottom ] ||
        fail "case $case_number: the window did not move to $to_y: $(geometry_of "$main")"
    # A click that the window manager takes for itself is pressed again, as a person would.
    press_until_growing() {
        local h
        read -r _ _ _ h < <(geometry_of "$main")
        [ "$h" -gt "$rest" ] && return 0
        click_at $((2880 + 2300 / 2)) "$(button_y)"
        return 1
    }
    eventually "case $case_number: the run to start" press_until_growing
    eventually "case $case_number: the window to grow" grown_on_screen
    eventually "case $case_number: the run to end" run_is_over
    read -r _ grown_y _ _ < <(geometry_of "$main")
    if [ "$place" = top ] || [ $((grown + frame_t + frame_b)) -ge "$area_h" ]; then
        within_a_pixel "$grown_y" $((area_y + frame_t)) ||
            fail "case $case_number: the grown window stands at $grown_y, not at the area's top"
    else
        within_a_pixel $((grown_y + grown + frame_b)) $((area_y + area_h)) ||
            fail "case $case_number: the grown window's bottom is not the area's: $(geometry_of "$main")"
    fi
    # "Копирование файлов" shrinks it back, on screen all the way, to its rest where it stood, or
    # with its bottom at the area's when the rest layout is too high for that; "Подсчитать
    # размер..." then slides the panel away there again.
    bar=5550
    choose_action 2
    lowest=$((area_y + area_h - frame_b - $(px 2430)))
    [ "$stood_y" -le "$lowest" ] || stood_y=$lowest
    back() {
        whole_on_screen 3 || fail "the shrinking window left the screen: $(geometry_of "$main")"
        local y h
        read -r _ y _ h < <(geometry_of "$main")
        within_a_pixel "$h" "$(px 2430)" && within_a_pixel "$y" "$stood_y"
    }
    eventually "case $case_number: the window back where it stood" back
    bar=1750
    choose_action 1
    bar=910
    eventually "case $case_number: the hidden layout again" client_height_is "$rest"
done

close_and_expect_exit
echo "onscreen: passed"
