#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config dpkg-dev file
  # The checks of what the packages carry.
  desktop-file-utils appstream lintian
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt's own Russian texts (qtbase_ru.qm), built into the program.
  qt6-translations-l10n
  fonts-dejavu-core fonts-liberation2
  xvfb xauth xdotool x11-utils xclip
  # A window manager for the real-window test that needs one (tests/app/windowedges.sh).
  openbox
  # The fault tests make their own file systems: tmpfs and loop mounts (util-linux, mount),
  # ext4 (e2fsprogs), XFS (xfsprogs), FAT through FUSE (dosfstools, fusefat, fuse3), a plain
  # folder through FUSE (bindfs).
  util-linux mount e2fsprogs xfsprogs dosfstools fusefat fuse3 bindfs
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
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
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -qq; then
  echo "setup: 'apt-get update' failed; cannot install ${missing[*]}" >&2
  exit 1
fi
if ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "setup: 'apt-get install' failed for ${missing[*]}" >&2
  exit 1
fi
