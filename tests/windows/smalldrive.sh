#!/usr/bin/env bash
# Maps a 3 MiB tmpfs as the Wine drive F:, for copies and moves onto a drive that fills up
# (mount), and takes it away again (umount):
#   smalldrive.sh mount|umount PREFIX
# Where this user may not mount a tmpfs, F: stays away and the tests that need it skip.
set -euo pipefail
action=$1
prefix=$2
folder=$prefix-drive-f
case $action in
mount)
    mkdir -p "$folder"
    if mountpoint -q "$folder"; then umount "$folder"; fi
    if mount -t tmpfs -o "size=3m,uid=$(id -u),gid=$(id -g),mode=0700" songshift-drive-f \
        "$folder" 2>/dev/null; then
        ln -sfn "$folder" "$prefix/dosdevices/f:"
        echo "F: on a 3 MiB tmpfs at $folder"
    else
        rm -f "$prefix/dosdevices/f:"
        echo "F: left out: no tmpfs can be mounted here"
    fi
    ;;
umount)
    rm -f "$prefix/dosdevices/f:"
    if mountpoint -q "$folder"; then umount "$folder"; fi
    rmdir "$folder" 2>/dev/null || true
    ;;
esac
