#!/usr/bin/env bash
# Builds the Debian source and binary packages from this checkout into a folder, as a
# distribution builds them from the source package: the upstream tarball of the checkout's files
# (without debian/), unpacked with debian/ beside it, then dpkg-buildpackage. The package's
# tests are `make test`'s, so the build runs without them (the nocheck profile and option).
#   scripts/debian-package.sh OUT_DIR
# OUT_DIR gets songshift_<version>.orig.tar.xz, .debian.tar.xz, .dsc, the .deb and its debug
# symbols (.ddeb), .buildinfo and .changes. The time of every file in them is the last commit's
# (SOURCE_DATE_EPOCH, the changelog's outside a git checkout), so two builds of one commit give
# the same bytes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=${JOBS:-$(nproc)}

version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
upstream=${version%-*}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct)
    else
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Timestamp)
    fi
fi
export SOURCE_DATE_EPOCH

# The checkout's files as they are (tracked or new, not ignored), or outside git every file
# but the build folders.
files() {
    if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$here" ls-files -z --cached --others --exclude-standard
    else
        (cd "$here" && find . -path ./.git -prune -o -path './build*' -prune -o \
            \( -type f -o -type l \) -printf '%P\0')
    fi
}
rm -rf "$out/songshift-$upstream"
rm -f "$out"/songshift_"$upstream"* "$out"/songshift-dbgsym_"$upstream"*
files | (cd "$here" && while IFS= read -r -d '' path; do
    # A file deleted from the work tree but not from git's index is not in the tarball.
    case "$path" in debian/*) continue ;; esac
    [ -e "$path" ] || [ -L "$path" ] && printf '%s\0' "$path"
done) | tar -C "$here" --null -T - --sort=name --format=posix \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
    --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX \
    --transform="s,^,songshift-$upstream/," -cf - | xz -6 -T1 >"$out/songshift_$upstream.orig.tar.xz"
tar -C "$out" -xJf "$out/songshift_$upstream.orig.tar.xz"
cp -a "$here/debian" "$out/songshift-$upstream/"

cd "$out/songshift-$upstream"
DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage --no-sign -Pnocheck
cd "$out"
rm -rf "songshift-$upstream"
ls "$out"/songshift_"$version"*
