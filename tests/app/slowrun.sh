#!/usr/bin/env bash
# While an entry's action is slow, the window stays alive and shows the run as it is at the start
# of that action: a test build of the program stops at the start of every slow entry's action (see
# slowentries.cpp); a copy's data then waits, as from a slow source, while the program serves the
# window. There the screen's picture of the main window must be the window as the program holds
# it, drawn afresh, and that state what the run has done: the remaining strip counted down for this
# entry, the done strip and the log one entry behind it (the done strip empty at a run's first
# entry, also in a second run), both path fields hidden. During a copy's slow entry the About
# window laid over the main window and closed again leaves no trace, the window answers the
# window manager's ping, an abort pressed is seen after the entry, and the close box ends the
# program. A copy, then a delete (its warning answered Yes, made in place), each of four slow
# entries; then copies whose slow entries follow 8 and 2000 fast ones. Every wait polls a
# condition, with a bound; the test's go ends each action.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
grabber=$3
pinger=$4

mkdir -p "$work/music" "$work/dest" "$work/dest2" "$work/dest3" "$work/dest4" "$work/dest5" \
    "$work/signals"
# Writes the songs named and a playlist of them, in the extended form. A slow song is large enough
# for its data to come in many pieces.
make_playlist() {
    local list=$1 song crlf=$'\r\n'
    local playlist="#EXTM3U$crlf"
    shift
    for song in "$@"; do
        if [[ "$song" == fast* ]]; then
            printf '%s' "$song" >"$work/music/$song.mp3"
        else
            { printf '%s' "$song"; head -c 65536 /dev/zero; } >"$work/music/$song.mp3"
        fi
        playlist+="#EXTINF:1,$song$crlf$work/music/$song.mp3$crlf"
    done
    printf '%s' "$playlist" >"$list"
}
songs=(s1 s2 s3 s4)
make_playlist "$work/list.m3u" "${songs[@]}"
export SONGSHIFT_SLOW_FOLDER=$work/music/
export SONGSHIFT_SLOW_SIGNALS=$work/signals

start_program

# What the run holds at the start of entry N's action: the log up to the entry before.
expected_state() {
    local n=$1 k
    printf 'entry %d of %d\nText1 hidden\nText2 hidden\n' "$n" "${#songs[@]}"
    if [ "$n" -eq 1 ]; then echo "Picture2 empty"; else echo "Picture2 drawn"; fi
    printf 'Подсчет количества MP3 файлов ...   %d,  ОК\n' "${#songs[@]}"
    printf 'hh:mm:ss  Начало обработки MP3 файлов ...\n'
    for ((k = 1; k < n; k++)); do printf '\n%d)   %s.mp3' "$k" "${songs[k - 1]}"; done
    printf '\n'
}

shows() {
    "$grabber" "$main" "$work/now.png" && "$grabber" --diff "$1" "$work/now.png" >"$work/diff.txt"
}

about_x=$((120 + 1215 / 2))
run_x=$((2880 + 2300 / 2))

# The run button; the pointer then leaves the window, so that no button under it hovers.
start_run() {
    click_at "$run_x" "$(button_y)"
    x mousemove --sync 2 2
}

# The screen shows the picture of action N (the program's own, drawn afresh).
expect_screen() {
    local what=$1 n=$2
    within_bound shows "$work/signals/expected-$n.png" || {
        keep_picture "$work/now.png" "$what"
        fail "$what: the screen is not the run as it is: $(cat "$work/diff.txt")"
    }
    keep_picture "$work/now.png" "$what"
}

# The About window over the main window during the entry, closed again: no trace of it.
cover_and_uncover() {
    local what=$1 n=$2 bar=5550 # the button bar of the window grown by the run
    click_at "$about_x" "$(button_y)"
    eventually "$what: the About window" find_dialog
    "$closer" "$dialog"
    eventually "$what: the About window to close" no_other_window
    x windowfocus --sync "$main"
    x mousemove --sync 2 2
    expect_screen "$what, after the About window" "$n"
    echo "$test_name: $what: the About window left no trace"
}

action=0
# At the start of each slow entry's action from entry FROM on (the songs not named "fast..."),
# checks the screen from entry CHECKED on, then lets the entry go on. During a copy's entries
# (CHECKS "window") the window is also covered and uncovered, and pinged.
check_slow_entries() {
    local run=$1 from=$2 checked=$3 checks=${4:-} n state
    for ((n = from; n <= ${#songs[@]}; n++)); do
        action=$((action + 1))
        eventually "$run: the start of entry $n" test -f "$work/signals/state-$action.txt"
        if [ "$n" -ge "$checked" ]; then
            state=$(sed -E 's/^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  /hh:mm:ss  /' \
                "$work/signals/state-$action.txt")
            if [ "$state" != "$(expected_state "$n")" ]; then
                diff <(expected_state "$n") <(printf '%s\n' "$state") >&2 || true
                fail "$run, entry $n: the run's state differs (expected < > held)"
            fi
            expect_screen "$run $n" "$action"
            echo "$test_name: $run, entry $n: the screen shows the run as it is"
            if [ "$checks" = window ]; then
                "$pinger" "$main" 30 || fail "$run, entry $n: the window does not answer a ping"
                echo "$test_name: $run, entry $n: the window answers the window manager's ping"
                [ "$n" -eq 2 ] && cover_and_uncover "$run $n" "$action"
            fi
        fi
        touch "$work/signals/go-$action"
    done
}

# A copy: the menu's "Копирование файлов", the playlist and the destination through the dialogs.
choose_action 2
pick_paths "$work/list.m3u" "$work/dest"
x windowfocus --sync "$main"
start_run
check_slow_entries copy 1 1 window
eventually "the copies" test -f "$work/dest/s4.mp3"

# A delete of the same songs, from the grown window: the menu's "Удаление файлов" shrinks it and
# slides the destination panel away; the run grows it again and asks first. Its first entry shows
# an empty done strip again.
eventually "the copy run to end" run_is_over
bar=5550
choose_action 4
eventually "the hidden layout" client_height_is "$(px $((1965 - 375)))"
bar=910
start_run
eventually "the delete warning" find_dialog
x windowfocus --sync "$dialog"
x key --clearmodifiers Return
check_slow_entries delete 1 1
eventually "the deletes" test ! -e "$work/music/s4.mp3"

# Eight fast entries, then slow ones: the first slow entry starts on the run as it is too. A copy
# again: the menu's "Копирование файлов" brings the destination panel back and shrinks the window
# to its rest.
eventually "the delete run to end" run_is_over
bar=5550
choose_action 2
eventually "the rest height" client_height_is "$(px $((2805 - 375)))"
bar=1750
songs=(fast1 fast2 fast3 fast4 fast5 fast6 fast7 fast8 s9 s10 s11 s12)
make_playlist "$work/mixed.m3u" "${songs[@]}"
pick_paths "$work/mixed.m3u" "$work/dest2"
x windowfocus --sync "$main"
start_run
check_slow_entries "copy after 8 fast entries" 9 9
eventually "the copies" test -f "$work/dest2/s12.mp3"

# 2000 fast entries, then a slow one, from the grown window.
eventually "the run after 8 fast entries to end" run_is_over
bar=5550
songs=()
for ((k = 1; k <= 2000; k++)); do songs+=("fast$k"); done
songs+=(s2001)
make_playlist "$work/long.m3u" "${songs[@]}"
pick_paths "$work/long.m3u" "$work/dest3"
x windowfocus --sync "$main"
start_run
check_slow_entries "copy after 2000 fast entries" 2001 2001
eventually "the copies" test -f "$work/dest3/s2001.mp3"

# An abort pressed during an entry's slow copy ends the run after that entry. It is pressed during
# the third, so that the two entries before it (300 ms each at least) keep it apart from the click
# that started the run by more than a double click.
eventually "the run after 2000 fast entries to end" run_is_over
songs=(a1 a2 a3 a4)
make_playlist "$work/abort.m3u" "${songs[@]}"
pick_paths "$work/abort.m3u" "$work/dest4"
x windowfocus --sync "$main"
start_run
for n in 1 2 3; do
    action=$((action + 1))
    eventually "abort run: the start of entry $n" test -f "$work/signals/state-$action.txt"
    [ "$n" -lt 3 ] && touch "$work/signals/go-$action"
done
expect_screen "abort run 3" "$action"
click_at "$run_x" "$(button_y)"
x mousemove --sync 2 2
touch "$work/signals/go-$action"
run_is_aborted() { copy_log && [[ "$log" == *"  Прервано пользователем ..." ]]; }
eventually "the aborted run to end" run_is_aborted
normalised=$(printf '%s' "$log" | tr -d '\r' | sed -E 's/^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  /hh:mm:ss  /')
expected=$(printf '%s\n' "Подсчет количества MP3 файлов ...   4,  ОК" \
    "hh:mm:ss  Начало обработки MP3 файлов ..." "" "1)   a1.mp3" "2)   a2.mp3" "3)   a3.mp3" "" \
    "Копирование файлов завершено." "hh:mm:ss  Прервано пользователем ...")
if [ "$normalised" != "$expected" ]; then
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$normalised") >&2 || true
    fail "the aborted run's log differs (expected < > shown)"
fi
[ "$(ls -A "$work/dest4" | tr '\n' ' ')" = "a1.mp3 a2.mp3 a3.mp3 " ] ||
    fail "the aborted run copied other than its first three entries: $(ls -A "$work/dest4")"
cmp -s "$work/music/a3.mp3" "$work/dest4/a3.mp3" || fail "the entry aborted during was not finished"
echo "$test_name: an abort pressed during an entry ends the run after it"

# The close box during an entry's slow copy ends the program; nothing of the copy is left.
pick_paths "$work/abort.m3u" "$work/dest5"
x windowfocus --sync "$main"
start_run
action=$((action + 1))
eventually "close run: the start of entry 1" test -f "$work/signals/state-$action.txt"
close_and_expect_exit
[ -z "$(ls -A "$work/dest5")" ] || fail "the close box left files behind: $(ls -A "$work/dest5")"
echo "$test_name: passed"
