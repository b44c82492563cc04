#!/usr/bin/env bash
# The window under Qt's Wayland platform (QT_QPA_PLATFORM=wayland), in weston: weston runs in the
# test's X server (its X11 backend), so that the pointer and keys xdotool gives that server reach
# the program through the compositor, and weston's scene graph (weston-debug) says where it put
# the window. The window shows with the desktop entry's id as its app id; a run grows it to the
# designed height where weston placed it (a Wayland client cannot place its window), and the
# button bar, at the grown window's bottom, takes a click on "Выход" there wherever weston's place
# leaves it on the output.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

for i in 1 2 3; do printf '/nowhere/%d.mp3\r\n' "$i"; done >"$work/missing.m3u"

output_width=1280
output_height=1000
weston --backend=x11-backend.so --use-pixman --debug --socket=songshift-test \
    --width="$output_width" --height="$output_height" --idle-time=0 >"$work/weston.log" 2>&1 &
compositor=$!
compositor_window=""
stop_compositor() {
    if kill -0 "$compositor" 2>/dev/null; then
        kill "$compositor" 2>/dev/null || true
        wait "$compositor" 2>/dev/null || true
    fi
}
trap 'stop_compositor; cleanup' EXIT
weston_up() {
    [ -S "$XDG_RUNTIME_DIR/songshift-test" ] || return 1
    compositor_window=$(timeout 10 xwininfo -root -children |
        awk '/"Weston Compositor"\)/ { print $1; exit }') && [ -n "$compositor_window" ]
}
for _ in $(seq 1 400); do
    weston_up && break
    kill -0 "$compositor" 2>/dev/null || { cat "$work/weston.log" >&2; fail "weston did not start"; }
    sleep 0.1
done
weston_up || fail "weston did not start within its bound"
read -r origin_x origin_y _ _ < <(geometry_of "$compositor_window")

# "X Y WIDTH HEIGHT" of the window's client area in the output, from weston's scene graph: the
# part of the top-level window that it draws opaque, which Qt's decoration around it is not.
client_area() {
    WAYLAND_DISPLAY=songshift-test timeout 10 weston-debug scene-graph 2>/dev/null |
        awk "/top-level window 'Songshift' of app.songshift.Songshift/ { found = 1; next }
            found && /opaque:/ { gsub(/[^0-9]+/, \" \"); print \$1, \$2, \$3 - \$1, \$4 - \$2; exit }"
}
area=""
mapped() { area=$(client_area) && [ -n "$area" ]; }

# Qt's X11 platform stays out of reach: the program knows only the compositor.
env -u DISPLAY WAYLAND_DISPLAY=songshift-test QT_QPA_PLATFORM=wayland \
    "$program" "$work/missing.m3u" >"$work/program.log" 2>&1 &
pid=$!
eventually "the window in weston's scene graph (as app.songshift.Songshift)" mapped
read -r left top client_width rest_height <<<"$area"
echo "wayland: weston placed the client area at $left,$top, $client_width x $rest_height"

# The pointer and keys in the output's coordinates, in twips of the client area.
click_in_window() {
    local to_x=$((origin_x + left + $(px "$1"))) to_y=$((origin_y + top + $(px "$2"))) at_x at_y
    read -r at_x at_y < <(x getmouselocation --shell | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"] }')
    # A move with --sync to where the pointer already is would wait for a motion that never comes.
    if [ "$at_x" != "$to_x" ] || [ "$at_y" != "$to_y" ]; then
        x mousemove --sync "$to_x" "$to_y"
    fi
    x click 1
}
x windowfocus --sync "$compositor_window"
# weston follows the pointer from the moment it enters its window: from below it, then in.
x mousemove --sync 2 $((origin_y + output_height + 10))
x mousemove --sync $((origin_x + output_width / 2)) $((origin_y + output_height / 2))

# Qt's title bar (bradient) draws a maximise button on the window whatever its flags, the second
# from the right: 18 pixels wide, 5 apart, 8 from the surface's right edge, in the middle of the
# title bar above the client area. weston answers a press there with the output's size, which a
# window that keeps its own size may not commit; the window gives the maximise back. The steps
# below (the menu, the run) then find it alive at its own size where it stood.
read -r surface_right surface_top < <(WAYLAND_DISPLAY=songshift-test timeout 10 weston-debug scene-graph 2>/dev/null |
    awk "/top-level window 'Songshift' of app.songshift.Songshift/ { found = 1; next }
        found && /position:/ { gsub(/[^0-9]+/, \" \"); print \$3, \$2; exit }")
x mousemove --sync $((origin_x + surface_right - 8 - 18 - 5 - 9)) $((origin_y + (surface_top + top) / 2))
x click 1
# Where it stood and as wide as it was.
at_rest() {
    local l t w
    mapped || return 1
    read -r l t w _ <<<"$area"
    [ "$l $t $w" = "$left $top $client_width" ]
}

# "Подсчитать размер..." from the action menu (the arrow button Command7, then the keys), as a
# person does; the menu is the compositor's popup of the window.
height_is() {
    mapped || return 1
    local h
    read -r _ _ _ h <<<"$area"
    within_a_pixel "$h" "$1"
}
menu_open() {
    WAYLAND_DISPLAY=songshift-test timeout 10 weston-debug scene-graph 2>/dev/null |
        grep -q 'role xdg_popup'
}
hidden=$(px $((1965 - 375)))
choose_size() {
    height_is "$hidden" && return 0
    click_in_window $((5160 + 255 / 2)) $((1750 + 120 + 375 / 2))
    # The keys once the menu is open: before that they would fall to the window.
    within_bound menu_open || return 1
    x key Down Return
    return 1
}
eventually "the hidden layout of a size run" choose_size
at_rest || fail "after the press on the maximise button the client area is $area, not at $left,$top $client_width wide"

# The run: its growth to the designed height, where weston placed the window.
grown=$(px $((6605 - 375)))
bar=910
press_run() {
    height_is "$grown" && return 0
    click_in_window $((2880 + 2300 / 2)) $((bar + 120 + 375 / 2))
    return 1
}
eventually "the grown window" press_run
read -r grown_left grown_top _ _ <<<"$area"
[ "$grown_left" -eq "$left" ] && [ "$grown_top" -eq "$top" ] ||
    fail "the window moved from $left,$top to $grown_left,$grown_top while it grew"

# The grown layout's button bar (Frame2, 680 twips from 5550) is the window's bottom.
bar=5550
bar_bottom=$((top + $(px $((bar + 680)))))
ended() { ! kill -0 "$pid" 2>/dev/null; }
# The program ends with 0 from Выход, and as by the signal from SIGTERM.
expected_status=0
if [ "$bar_bottom" -gt "$output_height" ]; then
    # weston's place for a new window is random where the window at rest fits: one placed this
    # low has the grown bar below the output, which no client can mend.
    echo "wayland: weston placed the window at $top; grown, its button bar ends at $bar_bottom, below the output ($output_height); the click on Выход is left out"
    kill -TERM "$pid"
    expected_status=143
else
    echo "wayland: grown to $grown pixels, the button bar ends at $bar_bottom of $output_height"
    # "Выход" there ends the program.
    click_in_window $((6840 + 1215 / 2)) $((bar + 120 + 375 / 2))
fi
for _ in $(seq 1 400); do
    ended && break
    sleep 0.1
done
ended || fail "the program did not end after a click on Выход in the grown window's button bar"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq "$expected_status" ] ||
    { cat "$work/program.log" >&2; fail "the program ended with status $status"; }
echo "wayland: passed"
