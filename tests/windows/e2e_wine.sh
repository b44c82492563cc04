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
source "$(dirname "$0")/winesession.sh"
wine_sh=$1
zip=$2
drive_d=$3
export SONGSHIFT_WINEPREFIX=$4

# The program in its own folder, as a user starts it.
launch() {
    cd "$fixture/Программы"/Songshift-*-win64
    exec "$wine_sh" songshift.exe
}
program=launch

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
# It carries the licence and the notices, with the exact source of its Qt.
unpacked=$(find "$fixture/Программы" -mindepth 1 -maxdepth 1 -type d | head -n 1)
grep -q 'MIT License' "$unpacked/LICENSE.txt" || fail "the zip carries no LICENSE.txt"
grep -q '^apt-get source qt6-base=[0-9]' "$unpacked/THIRD-PARTY-NOTICES.txt" ||
    fail "the zip's THIRD-PARTY-NOTICES.txt names no exact Qt source"
# Its texts in UTF-8 with a byte-order mark and CR LF line ends, which every Notepad reads so.
for text in LICENSE.txt THIRD-PARTY-NOTICES.txt README-ru.txt; do
    head -c 3 "$unpacked/$text" | cmp -s - <(printf '\357\273\277') ||
        fail "the zip's $text does not start with UTF-8's byte-order mark"
    lines=$(wc -l <"$unpacked/$text")
    [ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$unpacked/$text")" = "$lines" ] ||
        fail "the zip's $text has a line end without CR"
done
printf '#EXTM3U\r\n#EXTINF:1,A\r\n%s\r\n#EXTINF:1,B\r\n%s\r\n%s\r\n' \
    "$win\\music\\a.mp3" "$win\\music\\b.mp3" "$win\\music\\c.mp3" >"$fixture/best.m3u"

# Qt's state in the registry, which the program keeps none of: the key Qt's file dialog would write
# each time it closed. The registry reaches user.reg when the prefix's programs have ended.
qt_state() {
    WINEPREFIX=$SONGSHIFT_WINEPREFIX wineserver --wait
    sed -n '/^\[Software\\\\QtProject/,/^$/p' "$SONGSHIFT_WINEPREFIX/user.reg"
}

qt_state_before=$(qt_state)
start_program

# The action menu's second item, "Копирование файлов".
x windowfocus --sync "$main"
choose_action 2

title_of() { timeout 10 xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }

press_playlist_picker
eventually "the playlist dialog" find_dialog
[ "$(title_of "$dialog")" = "Открыть файл" ] ||
    fail "the playlist dialog is titled '$(title_of "$dialog")', not 'Открыть файл'"
type_into_system_dialog "$win\\best.m3u" "the playlist dialog"
press_folder_picker
eventually "the folder dialog" find_dialog
[ "$(title_of "$dialog")" = "Выберите путь к папке" ] ||
    fail "the folder dialog is titled '$(title_of "$dialog")', not 'Выберите путь к папке'"
type_into_system_dialog "$win\\dest" "the folder dialog"

# The run button Command3, enabled by the menu choice.
click_at $((2880 + 2300 / 2)) $((1750 + 120 + 375 / 2))

# The log is in view once the window has grown; a click meant for it before then lands beside the
# window.
eventually "the window to grow" client_height_is "$(px $((6605 - 375)))"
eventually "the end of the run in the log" run_is_over

expect_copy_log

expect_copied_files "$fixture"

close_and_expect_exit
[ "$(qt_state)" = "$qt_state_before" ] || fail "the program left Qt's state in the registry: $(qt_state)"
echo "e2e_wine: passed"
