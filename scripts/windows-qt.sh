#!/usr/bin/env bash
# Builds Qt for 64-bit Windows once, from Debian's own qt6-base source, into a cache folder outside
# the checkout, and prints that folder. Later runs find it complete and only print it. The build
# runs in a work folder beside the cache and is moved into place when it is complete, so an
# interrupted run leaves no half-built Qt behind; the next run carries on where it stopped.
#
#   QT_WIN_CACHE  where the finished Qt goes (default: ~/.cache/songshift/qt-<version>-mingw64)
#   JOBS          parallel compile jobs (default 8)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# The host's moc, rcc and uic build the Windows Qt, so both must be the same version.
"$here/scripts/setup.sh" g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev xz-utils >&2
full=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
upstream=${full%%+*}
upstream=${upstream%%-*}
cache=${QT_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/songshift/qt-$upstream-mingw64}
jobs=${JOBS:-8}

if [ -f "$cache/.complete" ]; then
  echo "$cache"
  exit 0
fi

work="$cache.work"
mkdir -p "$work"
log() { echo "windows-qt: $*" >&2; }

# The source, through a source list of our own made from the system's: the same archives, with
# Types: deb-src. The system's apt configuration is left as it is.
if [ ! -f "$work/source.done" ]; then
  apt="$work/apt"
  rm -rf "$apt" "$work/src"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache" "$work/src"
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt/sources/$(basename "$f" .list).list"
  done
  shopt -u nullglob
  aptopts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources"
           -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
  log "fetching the qt6-base $full source"
  # An archive of the system's without source indexes (a third party's) is no obstacle as long
  # as Debian's answer; apt-get source says so when they do not.
  apt-get "${aptopts[@]}" update -qq || log "some source indexes could not be fetched"
  (cd "$work/src" && apt-get "${aptopts[@]}" source -qq "qt6-base=$full" >&2)
  touch "$work/source.done"
fi
srcdir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$srcdir" ] || { log "no qt6-base source in $work/src"; exit 1; }

if [ ! -f "$work/build/build.ninja" ]; then
  log "configuring Qt $upstream for Windows"
  rm -rf "$work/build"
  cmake -S "$srcdir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$cache" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON >&2
fi
log "building Qt $upstream for Windows with $jobs jobs"
cmake --build "$work/build" -j "$jobs" >&2
rm -rf "$work/install"
cmake --install "$work/build" --prefix "$work/install" >&2
# The exact source it was built from, for the notices of the packages that carry it.
echo "$full" >"$work/install/debian-source-version"
touch "$work/install/.complete"
mkdir -p "$(dirname "$cache")"
rm -rf "$cache"
mv "$work/install" "$cache"
rm -rf "$work"
echo "$cache"
