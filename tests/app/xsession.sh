# Sourced by the real-window tests: runs the calling script inside an X server of its own (Xvfb
# on a display the server picks itself, scripts/xvfb.sh) on Qt's X11 platform, with a scratch
# folder $work, and gives the helpers the tests share. The caller passes its own arguments: the
# program and the window closer.
program=$1
closer=$2
if [ -z "${SONGSHIFT_INSIDE_X:-}" ]; then
    export SONGSHIFT_INSIDE_X=1
    exec "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
export LC_ALL=C.UTF-8
test_name=$(basename "$0" .sh)

work=$(mktemp -d)
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
# An empty home of its own, where every user folder of the desktop's defaults lies: nothing the
# program or the test does reaches the user's files, and tests/app/emptyhome.sh can see anything
# the program leaves there. The folders are named, not unset: without XDG_CACHE_HOME, Mesa (which
# Wine's windows load) keeps its shader cache in the home of the password database, the real one.
mkdir "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
    XDG_DATA_HOME=$work/home/.local/share XDG_STATE_HOME=$work/home/.local/state
pid=""
main=""
window_manager=""
cleanup() {
    local p
    for p in "$pid" "$window_manager"; do
        if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
            kill "$p" 2>/dev/null || true
            wait "$p" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

x() { timeout 20 xdotool "$@"; }

fail() {
    echo "$test_name: $*" >&2
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        echo "$test_name: the program's mapped windows:" >&2
        for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            timeout 10 xwininfo -id "$w" | grep -E 'xwininfo|Override|-geometry' >&2
        done
    fi
    exit 1
}

# Polls a command every tenth of a second until it succeeds; false after about 40 s.
within_bound() {
    for _ in $(seq 1 400); do
        if "$@"; then
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting"
        sleep 0.1
    done
    return 1
}
# The same, failing the test when the bound is reached.
eventually() {
    local what=$1
    shift
    within_bound "$@" || fail "timed out waiting for $what"
}

# Waits until the main window ($main, grabbed by the test's $grabber) shows the same pixels twice in a row and keeps them in $work/$1.png.
# The pointer stays off the window, so that no button shows it hovering.
steady_picture() {
    x mousemove --sync 2 2
    rm -f "$work/previous.png"
    steady() {
        "$grabber" "$main" "$work/latest.png" 2>/dev/null || return 1
        if [ -f "$work/previous.png" ] &&
            "$grabber" --diff "$work/previous.png" "$work/latest.png" >/dev/null; then
            return 0
        fi
        mv "$work/latest.png" "$work/previous.png"
        return 1
    }
    eventually "a steady main window" steady
    mv "$work/latest.png" "$work/$1.png"
}

# Starts a window manager (openbox, with its own defaults, or with the rc.xml and themes/ of the
# folder given) on this display and waits until it manages windows, as a desktop would: it frames
# them, places them and gives them the focus.
start_window_manager() {
    local data=$work/data
    if [ $# -gt 0 ]; then
        mkdir -p "$work/config/openbox"
        cp "$1/rc.xml" "$work/config/openbox/rc.xml"
        data=$(cd "$1" && pwd)
    fi
    XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$data openbox --sm-disable >"$work/openbox.log" 2>&1 &
    window_manager=$!
    manages() { timeout 10 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    for _ in $(seq 1 400); do
        manages && return 0
        kill -0 "$window_manager" 2>/dev/null || break
        sleep 0.1
    done
    local status=running
    kill -0 "$window_manager" 2>/dev/null || { wait "$window_manager" || status="ended with $?"; }
    cat "$work/openbox.log" >&2
    fail "the window manager did not start ($status)"
}

speaks_delete_window() { timeout 10 xprop -id "$1" WM_PROTOCOLS 2>/dev/null | grep -q WM_DELETE_WINDOW; }

# Starts the program with the given arguments and waits for its main window: the mapped
# "Songshift" window that takes part in WM_DELETE_WINDOW.
start_program() {
    "$program" "$@" &
    pid=$!
    eventually "the main window" find_main
    read -r rest_x rest_y client_width rest_height < <(geometry_of "$main")
    [ "$client_width" -gt 0 ] || fail "the main window has no width"
}
find_main() {
    local w
    for w in $(x search --onlyvisible --name '^Songshift$' 2>/dev/null || true); do
        if speaks_delete_window "$w"; then
            main=$w
            return 0
        fi
    done
    return 1
}

# The program's mapped windows other than the main window.
other_windows() {
    local w
    for w in $(x search --onlyvisible --pid "$pid" 2>/dev/null || true); do
        [ "$w" != "$main" ] && echo "$w"
    done
}

no_other_window() { [ -z "$(other_windows)" ]; }

# "X Y WIDTH HEIGHT" of a window's client area on the screen (xwininfo's: under a window manager
# that frames the window, xdotool's position counts the frame twice).
geometry_of() {
    timeout 10 xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}

# Pixel values that are derived from twips may differ by the rounding of one pixel.
within_a_pixel() { [ $(($1 - $2)) -ge -1 ] && [ $(($1 - $2)) -le 1 ]; }

client_height_is() {
    local h
    read -r _ _ _ h < <(geometry_of "$main")
    within_a_pixel "$h" "$1"
}

# Pixels for twips, at the scale the main window's client width (8175 twips) shows.
px() { awk -v t="$1" -v w="$client_width" 'BEGIN { printf "%d", t * w / 8175 + 0.5 }'; }

# Moves the pointer to a point given in twips of the main window's client area.
point_at() {
    local to_x to_y at_x at_y
    read -r wx wy _ _ < <(geometry_of "$main")
    to_x=$((wx + $(px "$1")))
    to_y=$((wy + $(px "$2")))
    read -r at_x at_y < <(x getmouselocation --shell | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"] }')
    # A move with --sync to where the pointer already is would wait for a motion that never comes.
    if [ "$at_x" != "$to_x" ] || [ "$at_y" != "$to_y" ]; then
        x mousemove --sync "$to_x" "$to_y"
    fi
}
# Clicks there.
click_at() {
    point_at "$1" "$2"
    x click 1
}

# The action menu: the arrow button Command7's popup, an override-redirect window.
popup=""
find_popup() {
    local w
    for w in $(other_windows); do
        if timeout 10 xwininfo -id "$w" | grep -q 'Override Redirect State: yes'; then
            popup=$w
            return 0
        fi
    done
    return 1
}
no_popup() { ! timeout 10 xwininfo -id "$popup" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The top of the button bar Frame2, which the window's height moves, and the middle of its
# buttons.
bar=1750
button_y() { echo $((bar + 120 + 375 / 2)); }

# Presses the run button Command3 until the window's client area is more than $1 pixels high,
# for `eventually`: a click that the window manager takes for itself is pressed again, as a
# person would.
press_run_until_taller() {
    local h
    read -r _ _ _ h < <(geometry_of "$main")
    [ "$h" -gt "$1" ] && return 0
    click_at $((2880 + 2300 / 2)) "$(button_y)"
    return 1
}

# Chooses the action menu's item N: 1 "Подсчитать размер...", 2 "Копирование файлов",
# 3 "Перемещение файлов", 4 "Удаление файлов".
choose_action() {
    x windowfocus --sync "$main"
    click_at $((5160 + 255 / 2)) "$(button_y)"
    eventually "the action menu" find_popup
    local keys=()
    for _ in $(seq 1 "$1"); do keys+=(Down); done
    x key --clearmodifiers "${keys[@]}" Return
    eventually "the action menu to close" no_other_window
}

# A dialog: the program's mapped window that takes part in WM_DELETE_WINDOW.
dialog=""
find_dialog() {
    local w
    for w in $(other_windows); do
        if speaks_delete_window "$w"; then
            dialog=$w
            return 0
        fi
    done
    return 1
}
dialog_gone() { ! timeout 10 xwininfo -id "$dialog" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# The dialog's completion list shows the typed name once the dialog has read that folder; a
# Return before that would leave the list to pop up later over the main window and take the next
# click, as it would a person's.
type_into_dialog() {
    eventually "$2" find_dialog
    x windowfocus --sync "$dialog"
    x type --delay 20 "$1"
    eventually "the completion list of $2" find_popup
    x key Return
    eventually "$2 to close" dialog_gone
    eventually "the completion list of $2 to close" no_popup
}

# The picker buttons lie in the panels Frame1 (120, 120) and Frame4 (120, 960).
press_playlist_picker() { click_at $((120 + 7440 + 375 / 2)) $((120 + 260 + 320 / 2)); }
press_folder_picker() { click_at $((120 + 7440 + 375 / 2)) $((960 + 260 + 320 / 2)); }
# The playlist field Text1, inside Picture1 of the panel Frame1, copied out through the clipboard
# into $field.
field=""
field_text() {
    x windowfocus --sync "$main"
    click_at $((120 + 120 + 7215 / 2)) $((120 + 240 + 240 / 2))
    x key --clearmodifiers ctrl+a ctrl+c
    field=$(timeout 10 xclip -o -selection clipboard 2>/dev/null)
}
# Picks the playlist $1 and the destination folder $2 through the program's dialogs.
pick_paths() {
    press_playlist_picker
    type_into_dialog "$1" "the playlist dialog"
    press_folder_picker
    type_into_dialog "$2" "the folder dialog"
}

# The log box Text5 of a grown window, copied out through the clipboard into $log.
log=""
# The clipboard holds a mark of the test's own first: read before the program has taken the keys,
# the clipboard would still hold an earlier copy of the log, the end of an earlier run among them.
no_copy_yet="songshift-test: no copy yet"
copy_log() {
    x windowfocus --sync "$main"
    printf '%s' "$no_copy_yet" | timeout 10 xclip -i -selection clipboard 2>/dev/null || true
    click_at $((120 + 7935 / 4)) $((1800 + 3135 / 2))
    x key --clearmodifiers ctrl+a ctrl+c
    within_bound log_copied || true
}
log_copied() {
    log=$(timeout 10 xclip -o -selection clipboard 2>/dev/null) && [ "$log" != "$no_copy_yet" ]
}
# True once the run has written its closing line.
run_is_over() { copy_log && [[ "$log" == *"закончена." ]]; }

# Compares $log whole, times of day masked, with the log of the copy run both real-window copy
# tests make (tests/app/e2e.sh, tests/windows/e2e_wine.sh): three songs, the second already in
# the destination, the playlist best.m3u.
expect_copy_log() {
    local time_pattern='^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  '
    local normalised expected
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
}

# The files after that copy run, the songs in ROOT/music and the destination ROOT/dest: the
# first and third copied, the second left as it was, the sources all there, nothing else.
expect_copied_files() {
    local root=$1
    cmp -s "$root/music/a.mp3" "$root/dest/a.mp3" || fail "a.mp3 was not copied"
    cmp -s "$root/music/c.mp3" "$root/dest/c.mp3" || fail "c.mp3 was not copied"
    [ "$(cat "$root/dest/b.mp3")" = "already here" ] || fail "the existing b.mp3 was changed"
    local song
    for song in a b c; do
        [ -f "$root/music/$song.mp3" ] || fail "the source $song.mp3 is gone after a copy"
    done
    [ "$(find "$root/dest" -mindepth 1 | wc -l)" -eq 3 ] || fail "the destination holds other files"
}

# Keeps a picture for a person to look at, in the folder $SONGSHIFT_KEEP_PICTURES when that is
# set.
keep_picture() {
    if [ -n "${SONGSHIFT_KEEP_PICTURES:-}" ]; then
        cp "$1" "$SONGSHIFT_KEEP_PICTURES/$test_name-$(printf '%s' "$2" | tr -c 'A-Za-z0-9-' '_').png"
    fi
}

# Asks the main window to close and expects the program to end with status 0.
close_and_expect_exit() {
    "$closer" "$main" || fail "the main window could not be asked to close"
    ended() { ! kill -0 "$pid" 2>/dev/null; }
    for _ in $(seq 1 400); do
        ended && break
        sleep 0.1
    done
    ended || fail "the program did not end after its window was closed"
    local status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
