#!/usr/bin/env bash
# While an entry's action is slow, the screen shows the run as it is at the start of that action:
# a test build of the program stops at the start of every entry's action (see slowentries.cpp),
# and there the screen's picture of the main window must be the window as the program holds it,
# drawn afresh, and that state what the run has done: the remaining strip counted down for this
# entry, the done strip and the log one entry behind it, both path fields hidden. A copy, then a
# delete (its warning answered Yes), each of four slow entries; then a copy whose slow entries
# follow eight fast ones. Every wait polls a condition, with a bound; the test's go ends each
# action.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
grabber=$3

mkdir -p "$work/music" "$work/dest" "$work/dest2" "$work/signals"
# Writes the songs named and a playlist of them, in the extended form.
make_playlist() {
    local list=$1 song crlf=$'\r\n'
    local playlist="#EXTM3U$crlf"
    shift
    for song in "$@"; do
        printf '%s' "$song" >"$work/music/$song.mp3"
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
    printf 'Подсчет количества MP3 файлов ...   %d,  ОК\n' "${#songs[@]}"
    printf 'hh:mm:ss  Начало обработки MP3 файлов ...\n'
    for ((k = 1; k < n; k++)); do printf '\n%d)   %s.mp3' "$k" "${songs[k - 1]}"; done
    printf '\n'
}

shows() {
    "$grabber" "$main" "$work/now.png" && "$grabber" --diff "$1" "$work/now.png" >"$work/diff.txt"
}

# The run button; the pointer then leaves the window, so that no button under it hovers.
start_run() {
    click_at $((2880 + 2300 / 2)) "$(button_y)"
    x mousemove --sync 2 2
}

action=0
# At the start of each slow entry's action from entry FROM on (the songs not named "fast..."),
# checks the screen from entry CHECKED on, then lets the entry go on.
check_slow_entries() {
    local run=$1 from=$2 checked=$3 n state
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
            within_bound shows "$work/signals/expected-$action.png" || {
                keep_picture "$work/now.png" "$run $n"
                fail "$run, entry $n: the screen is behind the run: $(cat "$work/diff.txt")"
            }
            keep_picture "$work/now.png" "$run $n"
            echo "$test_name: $run, entry $n: the screen shows the run as it is"
        fi
        touch "$work/signals/go-$action"
    done
}

# A copy: the menu's "Копирование файлов", the playlist and the destination through the dialogs.
choose_action 2
pick_paths "$work/list.m3u" "$work/dest"
x windowfocus --sync "$main"
start_run
check_slow_entries copy 1 1
eventually "the copies" test -f "$work/dest/s4.mp3"

# A delete of the same songs, from the grown window: the menu's "Удаление файлов" shrinks it and
# slides the destination panel away; the run grows it again and asks first.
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

# Eight fast entries, then slow ones: the first slow entry may start on a picture a frame old,
# the next ones do not. A copy again: the menu's "Копирование файлов" brings the destination
# panel back and shrinks the window to its rest.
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
check_slow_entries "copy after fast entries" 9 10
eventually "the copies" test -f "$work/dest2/s12.mp3"

close_and_expect_exit
echo "$test_name: passed"
