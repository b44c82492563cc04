#!/usr/bin/env bash
# What a screen reader hears of the real program, read through AT-SPI on a session bus of the
# test's own: the main window is a frame and the only window before the About window, a dialog,
# opens (the action menu's owner never shows); the About window's pictures have names and its mail
# link is a link that takes the focus and can be pressed; a run started with Space moves the focus
# once, to the abort button, and back once at its end; the two strips are progress bars whose
# value and text follow the run.
set -euo pipefail
if [ -n "${SONGSHIFT_INSIDE_X:-}" ] && [ -z "${SONGSHIFT_INSIDE_BUS:-}" ]; then
    export SONGSHIFT_INSIDE_BUS=1
    # The bus and the accessibility bus it starts keep their sockets in a home and a runtime
    # folder of their own, not in the user's.
    bus=$(mktemp -d)
    mkdir -m 700 "$bus/home" "$bus/runtime"
    status=0
    HOME=$bus/home XDG_RUNTIME_DIR=$bus/runtime dbus-run-session -- "$0" "$@" \
        2> >(grep -v -e 'Failed to set fd limit' -e 'Activating service' \
            -e 'Successfully activated' -e 'SpiRegistry daemon' >&2) || status=$?
    rm -rf "$bus"
    exit "$status"
fi
source "$(dirname "$0")/xsession.sh"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
reader() { /usr/bin/python3 "$(dirname "$0")/accessibility.py" "$@"; }

# A copy run of entries that name no file, each failing at once.
awk 'BEGIN { for (i = 1; i <= 3000; i++) printf "/nowhere/%d.mp3\r\n", i }' >"$work/missing.m3u"
start_program

# The action menu's owner is made when the menu first opens.
choose_action 2
windows=$(reader windows)
[ "$windows" = "frame|Songshift" ] || fail "the program's windows read: $windows"

mkdir "$work/dest"
pick_paths "$work/missing.m3u" "$work/dest"

# A run started with Space on the run button.
x windowfocus --sync "$main"
point_at $((2880 + 2300 / 2)) "$(button_y)"
x mousedown 1
point_at 2000 "$(button_y)"
x mouseup 1
reader listen "$work/events" "$work/stop" &
listener=$!
listening() { [ -s "$work/events" ]; }
eventually "the screen reader's events" listening
x key --clearmodifiers space
# The run's end gives the focus back to the run button; nothing of the test's touches the window
# meanwhile, so that every move of the focus is the program's own.
back_at_the_run_button() { grep -q '^object:state-changed:focused|push button|Копирование' "$work/events"; }
eventually "the run to end" back_at_the_run_button
touch "$work/stop"
wait "$listener" || fail "the listener ended with $?"

focus=$(grep '^object:state-changed:focused' "$work/events" | cut -d'|' -f2,3 | tr '\n' ';')
[ "$focus" = "push button|Прервать копирование;push button|Копирование файлов;" ] ||
    fail "the focus went: $focus"
# Both strips told their values as they went, and stand at the end as they show.
for panel in "Источник файлов Mp3  -  WinAmp Playlist" "Путь для  Mp3 файлов"; do
    grep -q "^object:property-change:accessible-value|progress bar|.*|$panel\$" "$work/events" ||
        fail "the strip of '$panel' told no value"
done
strips=$(reader strips)
remaining=$(printf '%s\n' "$strips" | sed -n 's/^Источник файлов Mp3  -  WinAmp Playlist|//p')
done_strip=$(printf '%s\n' "$strips" | sed -n 's/^Путь для  Mp3 файлов|//p')
[ "$remaining" = "осталось 0|0" ] || fail "the strips read at the end: $strips"
[[ "$done_strip" =~ ^скопировано\ ([0-9]+)\|([0-9]+)$ ]] &&
    [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] && [ "${BASH_REMATCH[1]}" -gt 0 ] ||
    fail "the strips read at the end: $strips"
eventually "the run's closing line" run_is_over

# The About window.
bar=5550
click_at $((120 + 1215 / 2)) "$(button_y)"
eventually "the About window" find_dialog
windows=$(reader windows | sort | tr '\n' ';')
[ "$windows" = "dialog|О программе  Songshift;frame|Songshift;" ] ||
    fail "with the About window, the program's windows read: $windows"
about=$(reader about | sort | tr '\n' ';')
[ "$about" = "image|Значок окна «О программе»;image|Значок программы Songshift;link|support@songshift.app|focusable|press;" ] ||
    fail "the About window reads: $about"

close_and_expect_exit
echo "accessibility: passed"
