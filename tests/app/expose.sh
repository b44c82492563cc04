#!/usr/bin/env bash
# Every window that covers the main window and closes again leaves the main window as it was: at
# each of its heights (at rest, the hidden layout after a FileSize slide, grown by a run, shrunk
# back), the About window, a picker and the action menu are opened over it and closed, and the
# screen's picture of the main window must come back pixel for pixel. The delete warning, which
# only shows over a grown window, is checked against the picture that a fresh map of the window
# paints, and across two runs answered No. Every wait polls a condition, with a bound.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
grabber=$3

# The pointer leaves the window, so that no button shows it hovering.
park_pointer() { x mousemove --sync 2 2; }

# Gives a button the focus without clicking it: pressed, then released away from it.
focus_at() {
    read -r wx wy _ _ < <(geometry_of "$main")
    x mousemove --sync $((wx + $(px "$1"))) $((wy + $(px "$2"))) mousedown 1
    park_pointer
    x mouseup 1
}

grab() { "$grabber" "$main" "$1"; }

# True once the main window shows exactly the picture in the file $1.
shows() {
    grab "$work/now.png" && "$grabber" --diff "$1" "$work/now.png" >"$work/diff.txt"
}

failures=0
expect_picture() {
    local what=$1 reference=$2
    if within_bound shows "$reference"; then
        echo "$test_name: $what: the picture came back"
    else
        echo "$test_name: $what: $(cat "$work/diff.txt")" >&2
        cp "$work/now.png" "${EXPOSE_KEEP:-$work}/$(echo "$what" | tr ' ,' '__').png" 2>/dev/null || true
        failures=$((failures + 1))
    fi
}

mkdir -p "$work/music"
printf 'intro' >"$work/music/a.mp3"
printf 'song' >"$work/music/b.mp3"
printf '#EXTM3U\r\n%s\r\n%s\r\n' "$work/music/a.mp3" "$work/music/b.mp3" >"$work/list.m3u"

start_program

# Where the buttons are, in twips of the client area (the button bar's buttons at `button_y`).
picker_x=$((120 + 7440 + 375 / 2))
picker_y=$((120 + 260 + 320 / 2))
about_x=$((120 + 1215 / 2))
run_x=$((2880 + 2300 / 2))
arrow_x=$((5160 + 255 / 2))

choose_playlist() {
    click_at "$picker_x" "$picker_y"
    type_into_dialog "$1" "the playlist dialog"
    x windowfocus --sync "$main"
}


cover_with_about() {
    click_at "$about_x" "$(button_y)"
    eventually "the About window" find_dialog
    "$closer" "$dialog"
    eventually "the About window to close" no_other_window
}
cover_with_picker() {
    choose_playlist "$work/list.m3u"
}
cover_with_menu() {
    click_at "$arrow_x" "$(button_y)"
    eventually "the action menu" find_popup
    x key --clearmodifiers Escape
    eventually "the action menu to close" no_other_window
}

# Each cover over the window as it is now, against the picture before the first of them.
check_covers() {
    local height=$1
    park_pointer
    x windowfocus --sync "$main"
    grab "$work/before.png"
    for cover in about picker menu; do
        "cover_with_$cover"
        x windowfocus --sync "$main"
        park_pointer
        expect_picture "$height, $cover" "$work/before.png"
    done
}

choose_playlist "$work/list.m3u"
check_covers "at rest"

choose_action 1
eventually "the hidden layout" client_height_is "$(px $((1965 - 375)))"
bar=910
check_covers "hidden layout"

# A size run grows the window; the log is read through the clipboard until it is complete.
click_at "$run_x" "$(button_y)"
eventually "the window to grow" client_height_is "$(px $((6605 - 375)))"
bar=5550
eventually "the end of the run" run_is_over
# The selection goes again and the log gives up the focus, as before the copy.
x key --clearmodifiers ctrl+End
focus_at "$about_x" "$(button_y)"
check_covers "grown"

choose_action 2
eventually "the window to shrink back" client_height_is "$(px $((2805 - 375)))"
bar=1750
check_covers "shrunk back"

# The delete warning shows over the grown window; answered No, the run shrinks the window back.
answer_warning() {
    eventually "the delete warning" find_dialog
    x windowfocus --sync "$dialog"
    x key --clearmodifiers Escape
    eventually "the delete warning to close" no_other_window
    x windowfocus --sync "$main"
    eventually "the shrink after No" client_height_is "$(px $((2015 - 375)))"
}
choose_action 4
eventually "the hidden layout" client_height_is "$(px $((1965 - 375)))"
bar=910
click_at "$run_x" "$(button_y)"
answer_warning
bar=960
# The first No leaves the edge of the destination panel in view above the source panel; from the
# second on, the layout is the same each time. The second is checked against what a fresh map of
# the window paints, the third against the second.
click_at "$run_x" "$(button_y)"
answer_warning
# The picture once the window has painted what the No left, whatever it still had to paint.
steady_picture before
x windowunmap --sync "$main"
x windowmap --sync "$main"
x windowfocus --sync "$main"
expect_picture "delete warning, against a fresh map" "$work/before.png"
click_at "$run_x" "$(button_y)"
answer_warning
park_pointer
expect_picture "delete warning" "$work/before.png"

[ "$failures" -eq 0 ] || fail "$failures pictures did not come back"
close_and_expect_exit
echo "$test_name: passed"
