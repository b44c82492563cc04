#!/usr/bin/env bash
# Unpacks the Windows zip into a folder with a Cyrillic name and drives the program there, in a
# real window under Wine and Xvfb, the way a person does: chooses "Копирование файлов" from the arrow button's menu, types the playlist and
# the destination folder into the system's own file and folder dialogs, starts the run, copies
# the log out through the clipboard and compares it whole, checks the files and closes the
# window with Alt+F4. Every wait polls a condition, with a bound.
#   e2e_wine.sh WINE_SH ZIP DRIVE_D PREFIX
# DRIVE_D: the Linux folder behind the Wine drive D:; PREFIX: a Wine prefix of its own.
set -euo pipefail
source "$(dirname "$0")/../app/xsession.sh"
wine_sh=$1
zip=$2
drive_d=$3
export SONGSHIFT_WINEPREFIX=$4
# The program chooses its own platform, the Windows one.
unset QT_QPA_PLATFORM

# The program in its own folder, as a user starts it.
launch() {
    cd "$fixture/Программы"/Songshift-*-win64
    exec "$wine_sh" songshift.exe
}
program=launch
# Alt+F4 asks a Windows window to close, as its close box does.
close_window() {
    x windowfocus --sync "$1"
    x key --clearmodifiers alt+F4
}
closer=close_window

# The fixture on drive D:: three tiny songs, a playlist in the extended form with CR LF line ends
# and Windows paths, and a destination folder that already holds the second song.
fixture=$(mktemp -d "$drive_d/e2e-XXXXXX")
trap 'cleanup; rm -rf "$fixture"' EXIT
name=$(basename "$fixture")
win="D:\\$name"
mkdir -p "$fixture/music" "$fixture/dest"
printf 'intro' >"$fixture/music/a.mp3"
printf 'song' >"$fixture/music/b.mp3"
printf 'outro' >"$fixture/music/c.mp3"
printf 'already here' >"$fixture/dest/b.mp3"
mkdir "$fixture/Программы"
(cd "$fixture/Программы" && cmake -E tar xf "$zip") || fail "the zip could not be unpacked"
printf '#EXTM3U\r\n#EXTINF:1,A\r\n%s\r\n#EXTINF:1,B\r\n%s\r\n%s\r\n' \
    "$win\\music\\a.mp3" "$win\\music\\b.mp3" "$win\\music\\c.mp3" >"$fixture/best.m3u"

start_program

# The action menu: the arrow button Command7 in the button bar Frame2 (top 1750); the second
# item is "Копирование файлов".
x windowfocus --sync "$main"
click_at $((5160 + 255 / 2)) $((1750 + 120 + 375 / 2))
eventually "the action menu" find_popup
x key --clearmodifiers Down Down Return
eventually "the action menu to close" no_popup

# A dialog: the program's mapped window other than the main window that takes part in
# WM_DELETE_WINDOW. Its file name field has the focus when it opens.
dialog=""
find_dialog() {
    local w
    for w in $(other_windows); do
        if speaks_delete_window "$w" &&
            timeout 10 xwininfo -id "$w" | grep -q 'Map State: IsViewable'; then
            dialog=$w
            return 0
        fi
    done
    return 1
}
dialog_gone() { ! timeout 10 xwininfo -id "$dialog" 2>/dev/null | grep -q 'Map State: IsViewable'; }
type_into_dialog() {
    eventually "$2" find_dialog
    x windowfocus --sync "$dialog"
    x type --delay 20 "$1"
    x key Return
    eventually "$2 to close" dialog_gone
}
title_of() { timeout 10 xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }

# The picker buttons lie in the panels Frame1 (120, 120) and Frame4 (120, 960).
click_at $((120 + 7440 + 375 / 2)) $((120 + 260 + 320 / 2))
eventually "the playlist dialog" find_dialog
[ "$(title_of "$dialog")" = "Открыть файл" ] ||
    fail "the playlist dialog is titled '$(title_of "$dialog")', not 'Открыть файл'"
type_into_dialog "$win\\best.m3u" "the playlist dialog"
click_at $((120 + 7440 + 375 / 2)) $((960 + 260 + 320 / 2))
type_into_dialog "$win\\dest" "the folder dialog"

# The run button Command3, enabled by the menu choice.
click_at $((2880 + 2300 / 2)) $((1750 + 120 + 375 / 2))

log_complete() {
    copy_log || return 1
    [[ "$log" == *"закончена." ]]
}
eventually "the end of the run in the log" log_complete

time_pattern='^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  '
normalised=$(printf '%s' "$log" | tr -d '\r' | sed -E "s/$time_pattern/hh:mm:ss  /")
expected=$(printf '%s\n' \
    "Подсчет количества MP3 файлов ...   3,  ОК" \
    "hh:mm:ss  Начало обработки MP3 файлов ..." \
    "" \
    "1)   a.mp3" \
    "2) Error # 1044 - Ошибка, определяемая приложением или объектом - b.mp3" \
    "3)   c.mp3" \
    "" \
    "Копирование файлов завершено." \
    "hh:mm:ss  Обработка плейлиста  best.m3u  закончена.")
if [ "$normalised" != "$expected" ]; then
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$normalised") >&2 || true
    fail "the log differs from the expected text (expected < > shown)"
fi

cmp -s "$fixture/music/a.mp3" "$fixture/dest/a.mp3" || fail "a.mp3 was not copied"
cmp -s "$fixture/music/c.mp3" "$fixture/dest/c.mp3" || fail "c.mp3 was not copied"
[ "$(cat "$fixture/dest/b.mp3")" = "already here" ] || fail "the existing b.mp3 was changed"
for song in a b c; do
    [ -f "$fixture/music/$song.mp3" ] || fail "the source $song.mp3 is gone after a copy"
done
[ "$(find "$fixture/dest" -mindepth 1 | wc -l)" -eq 3 ] || fail "the destination holds other files"

close_and_expect_exit
echo "e2e_wine: passed"
