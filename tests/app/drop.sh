#!/usr/bin/env bash
# A playlist dropped onto the real window through the X server, as a file manager's drag does it
# (XDND, tests/app/x11drop.cpp): the window takes it as a copy whatever the source proposes, so
# that no source removes what it handed over, and the playlist field shows it; a source that
# offers no copy, or a folder, is refused and the field keeps its playlist.
#   drop.sh PROGRAM CLOSER DROPPER
set -euo pipefail
dropper=$3
source "$(dirname "$0")/xsession.sh"

mkdir -p "$work/Моя музыка"
printf '#EXTM3U\r\n' >"$work/Моя музыка/best.m3u"
printf '#EXTM3U\r\n' >"$work/other.m3u"
printf '#EXTM3U\r\n' >"$work/third.m3u"

start_program

field_shows() { field_text && [ "$field" = "$1" ]; }

# Rows: the keys held while it drops (a file manager's move is Shift, its link Ctrl+Shift, and
# Qt proposes the action they name), the file, the action the source proposes, the actions it
# offers, the window's status and what it did with the drop ("-" where it was refused and not
# dropped), the field afterwards.
rows=(
    "shift|$work/Моя музыка/best.m3u|move|copy move link|status 1 XdndActionCopy|finished 1 XdndActionCopy|$work/Моя музыка/best.m3u"
    "ctrl+shift|$work/other.m3u|link|copy move link|status 1 XdndActionCopy|finished 1 XdndActionCopy|$work/other.m3u"
    "-|$work/third.m3u|copy|copy|status 1 XdndActionCopy|finished 1 XdndActionCopy|$work/third.m3u"
    "shift|$work/other.m3u|move|move|status 0 none|-|$work/third.m3u"
    "-|$work/other.m3u|link|move link|status 0 none|-|$work/third.m3u"
    "-|$work/Моя музыка|copy|copy move link|status 0 none|-|$work/third.m3u"
)
for row in "${rows[@]}"; do
    IFS='|' read -r keys file proposed offered status finished shown <<<"$row"
    what="the drop of $file ($proposed of $offered, keys $keys)"
    x windowfocus --sync "$main"
    [ "$keys" = "-" ] || x keydown "$keys"
    # shellcheck disable=SC2086 # the offered actions are words of their own
    answer=$("$dropper" "$main" "$file" "$proposed" $offered) || answer="no answer: $answer"
    [ "$keys" = "-" ] || x keyup "$keys"
    expected=$status
    [ "$finished" = "-" ] || expected=$(printf '%s\n%s' "$status" "$finished")
    [ "$answer" = "$expected" ] || fail "$what was answered '$answer', not '$expected'"
    within_bound field_shows "$shown" || fail "after $what the field shows '$field', not '$shown'"
done

close_and_expect_exit
echo "drop: passed"
