#!/usr/bin/env bash
# The line and branch coverage of our program's files (src/, resources/) from the counts that a
# coverage build's test run left in BUILD: one row per file and the total, to the terminal and to
# BUILD/coverage.txt. Branches that only exceptions take, and those the compiler proved
# unreachable, are left out: the code throws nothing of its own.
set -euo pipefail
build=$1
# The counts are searched for in the build folder only: a checkout's other build folders hold
# links out of it (Wine's z: drive is /).
gcovr --root . --filter 'src/' --filter 'resources/' -j "${JOBS:-$(nproc)}" \
  --exclude-throw-branches --exclude-unreachable-branches \
  --json "$build/coverage.json" "$build" >/dev/null
python3 - "$build/coverage.json" <<'PY' | tee "$build/coverage.txt"
import json, os, sys

# A header reached through a library's include root is the same file as in src/: its lines and
# branches count once, as reached by any test.
lines, branches = {}, {}
for entry in json.load(open(sys.argv[1]))["files"]:
    name = os.path.relpath(os.path.realpath(entry["file"]))
    own_lines, own_branches = lines.setdefault(name, {}), branches.setdefault(name, {})
    for line in entry["lines"]:
        if line["gcovr/noncode"] or line.get("gcovr/excluded"):
            continue
        number = line["line_number"]
        own_lines[number] = own_lines.get(number, False) or line["count"] > 0
        for index, branch in enumerate(line["branches"]):
            key = (number, index)
            own_branches[key] = own_branches.get(key, False) or branch["count"] > 0

def cell(counts):
    covered, total = sum(counts), len(counts)
    share = f"{100.0 * covered / total:5.1f} %" if total else "    -  "
    return f"{covered:>5}/{total:<5} {share}"

names = sorted(lines)
width = max(len(n) for n in names + ["Total"])
print(f"{'File':<{width}}  {'Lines':<19}  {'Branches':<19}")
for n in names:
    print(f"{n:<{width}}  {cell(lines[n].values())}  {cell(branches[n].values())}")
every = lambda table: [c for counts in table.values() for c in counts.values()]
print(f"{'Total':<{width}}  {cell(every(lines))}  {cell(every(branches))}")
PY
