#!/usr/bin/env bash
# How the desktop knows the main window, under a window manager: its X11 class is the one the
# desktop entry names as StartupWMClass, so that docks tie the window to its entry; it carries its
# icon at the sizes of the icon theme; and it offers no maximise, as it cannot grow by hand, also
# while it grows and slides.
#   windowidentity.sh PROGRAM CLOSER DESKTOP_ENTRY GRABBER
set -euo pipefail
entry=$3
grabber=$4
source "$(dirname "$0")/xsession.sh"

# openbox's title layout with a look whose disabled buttons are red (tests/app/openbox).
start_window_manager "$(dirname "$0")/openbox"
start_program
# Every size hint the window gives and every list of actions openbox allows it from now on.
timeout 600 xprop -spy -id "$main" WM_NORMAL_HINTS >"$work/hints.log" 2>&1 &
hints_spy=$!
timeout 600 xprop -spy -id "$main" _NET_WM_ALLOWED_ACTIONS >"$work/actions.log" 2>&1 &
actions_spy=$!

# WM_CLASS(STRING) = "songshift", "Songshift"
class=$(timeout 10 xprop -id "$main" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$class" ] || fail "the main window has no class: $(timeout 10 xprop -id "$main" WM_CLASS)"
[ "$class" = "$startup_class" ] ||
    fail "the window's class is '$class', the entry names '$startup_class'"

sizes=$(timeout 10 xprop -id "$main" _NET_WM_ICON | sed -n 's/^.*Icon (\([0-9]*\) x \([0-9]*\)):$/\1x\2/p' |
    sort -n | tr '\n' ' ')
# Qt's X11 platform hands the window system no icon larger than 128 pixels; the 256-pixel one
# reaches docks through the entry's icon in the theme.
[ "$sizes" = "16x16 32x32 48x48 64x64 128x128 " ] ||
    fail "the window's icons are of the sizes '$sizes'"

# The window manager says which actions it allows the window.
allowed=$(timeout 10 xprop -id "$main" _NET_WM_ALLOWED_ACTIONS)
[[ "$allowed" == *_NET_WM_ACTION_MINIMIZE* ]] || fail "the window cannot be minimised: $allowed"
[[ "$allowed" != *MAXIMIZE* ]] || fail "the window can be maximised: $allowed"

# openbox keeps a button in the title bar wherever a button that it shows stands between that
# button and the title (its layout NLIMC: the minimise button between the maximise button and the
# title); one the window does not allow it draws in its disabled look, which its default theme
# draws as the button itself. What it decides is in that look: the maximise button disabled, the
# minimise and close buttons not.
frame=$(timeout 10 xwininfo -id "$main" -children | awk '/Parent window id:/ { print $4 }')
# The buttons of a window: its shown square children (the window icon and the title bar's
# buttons; openbox's edges and corners are a pixel or two thin), from left to right.
buttons_of() {
    local child
    for child in $(timeout 10 xwininfo -id "$1" -children | awk '/^ +0x/ { print $1 }'); do
        timeout 10 xwininfo -id "$child" | awk -v id="$child" '
            /Map State:/ { state = $3 }
            /Relative upper-left X:/ { x = $NF }
            /^ *Width:/ { w = $NF }
            /^ *Height:/ { h = $NF }
            END { if (state == "IsViewable" && w == h && w > 2) print x, id }'
    done | sort -n | awk '{ print $2 }'
}
title=""
for part in $(timeout 10 xwininfo -id "$frame" -children | awk '/^ +0x/ { print $1 }'); do
    [ -n "$(buttons_of "$part")" ] && title=$part
done
[ -n "$title" ] || fail "openbox's frame has no title bar"
mapfile -t parts < <(buttons_of "$title")
[ "${#parts[@]}" -eq 4 ] ||
    fail "the title bar shows ${#parts[@]} buttons, not the icon, minimise, maximise and close"
disabled_look() {
    "$grabber" "$1" "$work/button.png" || fail "the title bar's button $1 could not be read"
    [ "$("$grabber" --count "$work/button.png" ff0000)" -gt 0 ]
}
check_buttons() {
    disabled_look "${parts[1]}" && fail "$1: openbox draws the minimise button disabled"
    disabled_look "${parts[2]}" || fail "$1: openbox draws the maximise button as one it allows"
    disabled_look "${parts[3]}" && fail "$1: openbox draws the close button disabled"
    return 0
}
check_buttons "at the start"

# A slide ("Подсчитать размер..." slides the destination panel away) and a run's growth.
for i in 1 2 3; do printf '/nowhere/%d.mp3\r\n' "$i"; done >"$work/missing.m3u"
rest=$(px $((1965 - 375)))
choose_action 1
bar=910
press_playlist_picker
type_into_dialog "$work/missing.m3u" "the playlist dialog"
eventually "the hidden layout" client_height_is "$rest"
eventually "the run to start" press_run_until_taller "$rest"
# Grown first: the log is copied through a click in it, which the growth would move away.
eventually "the grown window" client_height_is "$(px $((6605 - 375)))"
eventually "the run to end" run_is_over
check_buttons "grown"

# The window's size hints fix its size at every step of the slide and the growth (the window
# system's minimum and maximum the same), and openbox allowed no maximise at any of them.
kill "$hints_spy" "$actions_spy" 2>/dev/null || true
wait "$hints_spy" "$actions_spy" 2>/dev/null || true
steps=$(grep -c 'program specified maximum size' "$work/hints.log" || true)
[ "$steps" -gt 2 ] || fail "the window gave its size hints $steps times through a slide and a growth"
awk '/program specified minimum size:/ { minimum = $(NF - 2) " " $NF }
    /program specified maximum size:/ { if ($(NF - 2) " " $NF != minimum) bad = bad "\n" minimum " < " $(NF - 2) " " $NF }
    END { if (bad != "") { printf "%s\n", bad; exit 1 } }' "$work/hints.log" >"$work/loose.log" ||
    fail "the window could be resized at some step (minimum < maximum):$(cat "$work/loose.log")"
grep -q _NET_WM_ACTION_MINIMIZE "$work/actions.log" || fail "openbox never allowed a minimise"
! grep -E 'MAXIMIZE|_NET_WM_ACTION_RESIZE' "$work/actions.log" >"$work/maximise.log" ||
    fail "openbox allowed the window to be maximised or resized at some step: $(head -3 "$work/maximise.log")"

close_and_expect_exit
echo "windowidentity: passed"
