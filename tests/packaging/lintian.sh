#!/usr/bin/env bash
# Builds the Debian package into a scratch folder, as `make package` does into the build folder,
# and expects lintian to find no error and no warning in it.
#   lintian.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
# Lintian says so when it runs as root, which a test machine often does; its tags are what count.
lintian --fail-on error,warning --display-info "$out"/songshift_*.deb 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: passed"
