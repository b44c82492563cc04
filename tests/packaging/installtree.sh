#!/usr/bin/env bash
# Installs the build into a scratch folder as the Debian package lays it out and checks what
# software centres and desktops read there: the AppStream metainfo together with the desktop
# entry it names (appstreamcli validate-tree), the entry itself (desktop-file-validate), and that
# the entry starts the installed program with the installed icon.
#   installtree.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() {
    echo "installtree: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$stage/usr" >/dev/null
appstreamcli validate-tree --no-net "$stage" || fail "appstreamcli finds the installed tree invalid"
entry=$stage/usr/share/applications/app.songshift.Songshift.desktop
[ -f "$entry" ] || fail "no desktop entry named after the AppStream id"
desktop-file-validate "$entry" || fail "desktop-file-validate finds the installed entry invalid"

exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=${exec_line%% *}
[ -x "$stage/usr/bin/$program" ] || fail "Exec names '$program', which is not installed in bin"
icon=$(sed -n 's/^Icon=//p' "$entry")
icons=$(find "$stage/usr/share/icons/hicolor" -path "*/apps/$icon.png" | wc -l)
[ "$icons" -gt 0 ] || fail "Icon names '$icon', which is not installed in the hicolor theme"
[ -f "$stage/usr/share/doc/songshift/copyright" ] || fail "no copyright file"
for page in man1/songshift.1.gz ru/man1/songshift.1.gz; do
    [ -f "$stage/usr/share/man/$page" ] || fail "no manual page $page"
done
echo "installtree: passed"
