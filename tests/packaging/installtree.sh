#!/usr/bin/env bash
# Installs the build into a scratch folder as the Debian package lays it out and checks what
# software centres and desktops read there: the AppStream metainfo together with the desktop
# entry it names (appstreamcli validate-tree), the entry itself (desktop-file-validate), and that
# the entry starts the installed program with the installed icon, that the program has no
# RUNPATH, and the catalogue composed from the tree (appstreamcli compose).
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
# A system program finds its libraries in the system's folders, not through a RUNPATH.
runpath=$(readelf -d "$stage/usr/bin/songshift" | grep -E 'RUNPATH|RPATH' || true)
[ -z "$runpath" ] || fail "the installed program has a search path: $runpath"
[ -f "$stage/usr/share/doc/songshift/copyright" ] || fail "no copyright file"
for page in man1/songshift.1.gz ru/man1/songshift.1.gz; do
    [ -f "$stage/usr/share/man/$page" ] || fail "no manual page $page"
done
# What software centres get from a distribution's catalogue: the metadata composed from the tree,
# each language's description whole, with no empty paragraph or list.
catalogue=$(mktemp -d)
trap 'rm -rf "$stage" "$catalogue"' EXIT
appstreamcli compose --no-net --result-root="$catalogue" --origin=songshift "$stage" >/dev/null ||
    fail "appstreamcli compose fails on the installed tree"
composed=$(zcat "$catalogue"/usr/share/swcatalog/xml/songshift.xml.gz) ||
    fail "appstreamcli compose made no catalogue"
grep -q '<id>app.songshift.Songshift</id>' <<<"$composed" || fail "the catalogue lacks the program"
empty=$(grep -E '<(p|ul|ol|li)( [^>]*)?/>|<(p|ul|ol|li)( [^>]*)?>[[:space:]]*</' <<<"$composed" || true)
[ -z "$empty" ] || fail "the composed description has empty elements: $empty"
echo "installtree: passed"
