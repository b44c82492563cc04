#!/usr/bin/env bash
# Makes the Wine prefix of the Windows tests, once, and maps its two test drives:
#   D: a folder beside the prefix, on the build's file system;
#   E: a folder in /dev/shm, on another file system (tmpfs), for moves across volumes.
# A copy of it, PREFIX-x11, serves the real-window test: a prefix's first program decides
# whether its windows can reach an X display, and the offscreen tests have none.
set -euo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    wineboot --init >/dev/null 2>&1
    wineserver --wait
    # Qt 6 wants Windows 10; a new prefix calls itself Windows 7.
    wine winecfg /v win10 >/dev/null 2>&1
    wineserver --wait
    rm -rf "$prefix-x11"
fi
mkdir -p "$prefix-drive-d"
ln -sfn "$prefix-drive-d" "$prefix/dosdevices/d:"
shm=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    shm=/dev/shm/songshift-wine-drive-e-$(id -u)
    mkdir -p "$shm"
    ln -sfn "$shm" "$prefix/dosdevices/e:"
else
    rm -f "$prefix/dosdevices/e:"
fi
# The offscreen platform reads fonts from one folder: the same as the Linux tests find.
mkdir -p "$prefix-fonts"
for font in /usr/share/fonts/truetype/liberation2/*.ttf /usr/share/fonts/truetype/dejavu/*.ttf; do
    [ -f "$font" ] && ln -sfn "$font" "$prefix-fonts/"
done
if [ ! -f "$prefix-x11/system.reg" ]; then
    wineserver --wait
    rm -rf "$prefix-x11"
    cp -a "$prefix" "$prefix-x11"
fi
echo "wine prefix $prefix: D: on $(stat -f -c %T "$prefix-drive-d")${shm:+, E: on $(stat -f -c %T "$shm")}"
