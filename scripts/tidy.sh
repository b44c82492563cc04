#!/usr/bin/env bash
# clang-tidy with the committed .clang-tidy over our own sources in the compile database of a
# build folder (whose generated files must be there: build it first). Prints the findings only,
# and fails on any.
set -euo pipefail
build=$1
jobs=${2:-$(nproc)}
root=$(pwd)
log=$build/tidy.log
files="^$root/(src|tests|bench|tools|resources)/"
if ! run-clang-tidy-14 -p "$build" -j "$jobs" -quiet "$files" >"$log" 2>&1; then
  grep -v -E '^(clang-tidy-14 .*|[0-9]+ warnings? generated\.)$' "$log" >&2
  echo "tidy: findings above (all of its output in $log)" >&2
  exit 1
fi
echo "tidy: $(grep -c '^clang-tidy-14 ' "$log") files, no finding"
