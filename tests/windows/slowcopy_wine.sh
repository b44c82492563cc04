#!/usr/bin/env bash
# A long copy from a slow drive under Wine, in a real window under Xvfb: the song comes from a
# slow FUSE folder mapped as drive S:, at 1 MB/s. While the copy goes on, a window of another
# program is laid over the main window and taken away again: the main window paints what it
# uncovered meanwhile, so the screen shows it as before, pixel for pixel, with no trace of the
# other window, and all that before the copy is done. Every wait polls a condition, with a bound.
#   slowcopy_wine.sh WINE_SH ZIP DRIVE_D PREFIX
# DRIVE_D: the Linux folder behind the Wine drive D:; PREFIX: a Wine prefix of its own.
set -euo pipefail
if [ ! -c /dev/fuse ] || [ ! -w /dev/fuse ]; then
    echo "slowcopy_wine: skipped: no FUSE here (/dev/fuse)"
    exit 77
fi
source "$(dirname "$0")/../app/xsession.sh"
source "$(dirname "$0")/winesession.sh"
here=$(cd "$(dirname "$0")" && pwd)
wine_sh=$1
zip=$2
drive_d=$3
export SONGSHIFT_WINEPREFIX=$4

launch() {
    cd "$work/program"/Songshift-*-win64
    exec "$wine_sh" songshift.exe
}
program=launch

fixture=$(mktemp -d "$drive_d/slowcopy-XXXXXX")
drive_s=$SONGSHIFT_WINEPREFIX/dosdevices/s:
fuse_pid=""
finish() {
    # The program first, while its drive is still there.
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -f "$drive_s"
    if [ -n "$fuse_pid" ]; then
        fusermount -u "$work/slow" 2>/dev/null || true
        # A mount namespace that another program made meanwhile keeps its copy of the mount, and
        # the drive's daemon then never hears of the unmount: it is ended, with a bound.
        kill "$fuse_pid" 2>/dev/null || true
        running() { local state; state=$(ps -o stat= -p "$fuse_pid") && [[ $state != Z* ]]; }
        for _ in $(seq 1 100); do
            running || break
            sleep 0.1
        done
        kill -KILL "$fuse_pid" 2>/dev/null || true
        wait "$fuse_pid" 2>/dev/null || true
        ! mountpoint -q "$work/slow" || fusermount -u -z "$work/slow" 2>/dev/null || true
    fi
    rm -rf "$fixture"
    cleanup
}
trap finish EXIT

mkdir "$work/program" "$work/source" "$work/slow" "$fixture/dest"
(cd "$work/program" && cmake -E tar xf "$zip") || fail "the zip could not be unpacked"
# 16 MB at 1 MB/s: the copy takes about 16 s.
head -c $((16 * 1000 * 1000)) /dev/urandom >"$work/source/long.mp3"
/usr/bin/python3 "$here/slowdrive.py" "$work/source" "$work/slow" 1000000 &
fuse_pid=$!
for _ in $(seq 1 100); do
    mountpoint -q "$work/slow" && break
    kill -0 "$fuse_pid" 2>/dev/null || fail "the slow drive could not be mounted"
    sleep 0.1
done
mountpoint -q "$work/slow" || fail "timed out waiting for the slow drive"
ln -sfn "$work/slow" "$drive_s"
name=$(basename "$fixture")
printf '#EXTM3U\r\n%s\r\n' 'S:\long.mp3' >"$fixture/long.m3u"

start_program
choose_action 2
press_playlist_picker
type_into_system_dialog "D:\\$name\\long.m3u" "the playlist dialog"
press_folder_picker
type_into_system_dialog "D:\\$name\\dest" "the folder dialog"

click_at $((2880 + 2300 / 2)) $((1750 + 120 + 375 / 2))
eventually "the window to grow" client_height_is "$(px $((6605 - 375)))"
# The copy is under way once its temporary is in the destination folder.
copying() { [ -n "$(find "$fixture/dest" -name '.songshift-*.tmp' -print -quit)" ]; }
copy_done() { [ -f "$fixture/dest/long.mp3" ]; }
eventually "the copy to start" copying

# The window's picture during the copy, with no button under the pointer.
x mousemove --sync 2 2
grab() { /usr/bin/python3 "$here/screengrab.py" "$main" "$1"; }
steady() {
    grab "$work/before.raw"
    sleep 0.2
    grab "$work/again.raw"
    cmp -s "$work/before.raw" "$work/again.raw"
}
eventually "a steady picture of the window" steady

# A window of another program laid over the main window and taken away again.
coproc cover { /usr/bin/python3 "$here/screengrab.py" --cover "$main"; }
read -r -t 20 said <&"${cover[0]}" && [ "$said" = covered ] || fail "no window could be laid over"
covered() { grab "$work/covered.raw" && ! cmp -s "$work/before.raw" "$work/covered.raw"; }
eventually "the other window over the main window" covered
echo >&"${cover[1]}"
read -r -t 20 said <&"${cover[0]}" && [ "$said" = uncovered ] || fail "the other window stayed"
as_before() {
    grab "$work/after.raw" && [ -f "$work/uncovered.raw" ] || cp "$work/after.raw" "$work/uncovered.raw"
    cmp -s "$work/before.raw" "$work/after.raw"
}
within_bound as_before || {
    [ -n "${SONGSHIFT_KEEP_PICTURES:-}" ] && cp "$work"/*.raw "$SONGSHIFT_KEEP_PICTURES/"
    fail "the main window still shows a trace of the other window"
}
copy_done && fail "the copy ended before the picture could be checked during it"
echo "$test_name: the window laid over it left no trace during the copy"

eventually "the copy to end" copy_done
cmp -s "$work/source/long.mp3" "$fixture/dest/long.mp3" || fail "the copy differs from the song"
run_over() { copy_log && [[ "$log" == *"закончена." ]]; }
eventually "the end of the run in the log" run_over
[[ "$log" == *"1)   long.mp3"* ]] || fail "the log has no line of the copied song: $log"
close_and_expect_exit
echo "$test_name: passed"
