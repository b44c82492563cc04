#!/usr/bin/env bash
# How the desktop knows the main window, under a window manager: its X11 class is the one the
# desktop entry names as StartupWMClass, so that docks tie the window to its entry; it carries its
# icon at the sizes of the icon theme; and it offers no maximise, as it cannot grow by hand.
#   windowidentity.sh PROGRAM CLOSER DESKTOP_ENTRY
set -euo pipefail
entry=$3
source "$(dirname "$0")/xsession.sh"

start_window_manager
start_program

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

close_and_expect_exit
echo "windowidentity: passed"
