#!/usr/bin/env bash
# Runs fault tests inside a plain chroot, as package builders (pbuilder) and many CI systems run
# tests: a minimal root made of the test programs, their helper, the libraries and the few files
# they need, with /proc mounted and nothing else. Its "/" is a folder, not a mount point, and
# /proc/self/exe names the path outside it once a test enters a mount namespace of its own.
#   inchroot.sh BUILD_DIR TEST...
# Needs root (chroot and the mounts); without it, it skips (77).
set -euo pipefail
build=$(cd "$1" && pwd)
shift
if [ "$(id -u)" -ne 0 ]; then
    echo "inchroot: making a chroot needs root; skipped"
    exit 77
fi

root=$(mktemp -d)
mounted=()
finish() {
    local m
    for m in "${mounted[@]}"; do
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
    rm -rf "$root"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP
chmod 755 "$root"
# The system's top folders as they are: on a merged /usr, /lib, /lib64, /bin and /sbin link into it.
for top in bin sbin lib lib64; do
    if [ -L "/$top" ]; then
        mkdir -p "$root/$(readlink -f "/$top")"
        ln -s "$(readlink "/$top")" "$root/$top"
    fi
done

# A file, or a folder with all it holds, at the same path inside the root.
take() {
    local path
    for path in "$@"; do
        [ -e "$path" ] || continue
        mkdir -p "$root$(dirname "$path")"
        cp -a --parents "$path" "$root" 2>/dev/null || cp -a "$path" "$root$path"
        # A symbolic link brings its target too.
        if [ -L "$path" ]; then
            take "$(readlink -f "$path")"
        fi
    done
}
# A program or library with every library it loads.
take_with_libraries() {
    local file library
    for file in "$@"; do
        take "$file"
        for library in $(ldd "$file" 2>/dev/null | grep -o '/[^ ]*' | sort -u); do
            [ -e "$root$library" ] || take "$library"
        done
    done
}

plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
tests=()
for name in "$@"; do
    tests+=("$build/tests/faults/$name")
done
take_with_libraries "${tests[@]}" "$build/tests/faults/songshift_faultchild" \
    "$plugins"/platforms/libqoffscreen.so "$(command -v setpriv)"
take /etc/passwd /etc/group /etc/nsswitch.conf /etc/fonts /usr/share/fonts/truetype/dejavu \
    /usr/share/fonts/truetype/liberation2 /usr/lib/locale/C.utf8
# ThreadSanitizer's suppressions (make tsan), at the same path inside.
if [[ "${TSAN_OPTIONS-}" =~ suppressions=([^ :]+) ]]; then
    take "${BASH_REMATCH[1]}"
fi
mkdir -p "$root/proc" "$root/tmp" "$root/dev"
chmod 1777 "$root/tmp"
for device in null zero urandom; do
    touch "$root/dev/$device"
    mount --bind "/dev/$device" "$root/dev/$device"
    mounted=("$root/dev/$device" "${mounted[@]}")
done
mount -t proc proc "$root/proc"
mounted=("$root/proc" "${mounted[@]}")

status=0
for program in "${tests[@]}"; do
    echo "inchroot: $(basename "$program")"
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
        QT_PLUGIN_PATH="$plugins" ${ASAN_OPTIONS+"ASAN_OPTIONS=$ASAN_OPTIONS"} \
        ${UBSAN_OPTIONS+"UBSAN_OPTIONS=$UBSAN_OPTIONS"} ${TSAN_OPTIONS+"TSAN_OPTIONS=$TSAN_OPTIONS"} \
        chroot "$root" "$program" || status=1
done
exit "$status"
