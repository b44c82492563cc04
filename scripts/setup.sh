#!/usr/bin/env bash
# Installs the Debian packages that a command needs, only those that are missing.
#   scripts/setup.sh [SET...] [PACKAGE...]
# A set is one of the lists below; any other word is a Debian package. Without arguments: every
# set. A new package goes into the set of the command that needs it (and no other), so that
# `make run` does not install what only the tests or the packaging use.
set -euo pipefail

# build: building and starting the program (make run, make install, make demo).
build=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt's own Russian texts (qtbase_ru.qm), built into the program.
  qt6-translations-l10n
  fonts-dejavu-core fonts-liberation2
  # Configuring the tree: the benchmark's probe of the first paint of a window (the X server's
  # DAMAGE extension) links it.
  libxdamage-dev
)

# test: the tests' tools, on top of build (make test, make asan). Those that the tests need as a
# plain user are also the Debian package's build dependencies for its checks (debian/control,
# <!nocheck>).
test=(
  # The checks of what the packages carry.
  desktop-file-utils appstream appstream-compose man-db
  xvfb xauth xdotool x11-utils xclip
  # A window manager for the real-window tests that need one (tests/app/windowedges.sh).
  openbox
  # A Wayland compositor without a screen and Qt's Wayland platform, for the window under Qt's
  # Wayland platform (tests/app/wayland.sh).
  weston qt6-wayland
  # What a screen reader hears, read through AT-SPI on a session bus of the test's own
  # (tests/app/accessibility.sh).
  dbus-daemon at-spi2-core python3-pyatspi
  # The fault tests make their own file systems: tmpfs and loop mounts (util-linux, mount),
  # ext4 (e2fsprogs), XFS (xfsprogs), FAT through FUSE (dosfstools, fusefat, fuse3), a plain
  # folder through FUSE (bindfs), and one of their own that misbehaves at will (python3-fusepy).
  util-linux mount e2fsprogs xfsprogs dosfstools fusefat fuse3 bindfs python3-fusepy
  # The benchmark's reflink file system (btrfs beside XFS).
  btrfs-progs
)

# package: making and checking the Debian package, on top of build (make package).
package=(
  build-essential dpkg-dev debhelper lintian xz-utils
)

packages=()
[ $# -gt 0 ] || set -- build test package
for word in "$@"; do
  case "$word" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${build[@]}" "${test[@]}") ;;
    package) packages+=("${build[@]}" "${package[@]}") ;;
    *) packages+=("$word") ;;
  esac
done

missing=()
declare -A seen=()
for p in "${packages[@]}"; do
  [ -z "${seen[$p]:-}" ] || continue
  seen[$p]=1
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "setup: these Debian packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
fi
# Another install (an unattended upgrade, a setup in a second checkout) may hold the package
# manager's locks: apt-get waits for dpkg's lock itself, and the update of the package lists,
# which gives up at once on its own lock, is tried again until the same bound. The environment
# goes through env, as sudo clears it; apt speaks English, so its lock message can be recognised.
lock_wait=600
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -o "DPkg::Lock::Timeout=$lock_wait")
update() {
  local output deadline=$((SECONDS + lock_wait)) told=""
  while ! output=$("${apt[@]}" update -qq "$@" 2>&1); do
    if [[ "$output" != *"Could not get lock"* ]] || [ "$SECONDS" -ge "$deadline" ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    [ -n "$told" ] || echo "setup: another install holds the package lists; waiting for it" >&2
    told=1
    sleep 5
  done
  [ -z "$output" ] || printf '%s\n' "$output"
}
if ! update; then
  echo "setup: 'apt-get update' failed; cannot install ${missing[*]}" >&2
  exit 1
fi
if ! "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "setup: 'apt-get install' failed for ${missing[*]}" >&2
  exit 1
fi
