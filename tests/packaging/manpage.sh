#!/usr/bin/env bash
# Formats the manual pages as man shows them and expects no warning: the English page in the
# POSIX locale (an ASCII terminal) and in UTF-8, the Russian page in UTF-8.
#   manpage.sh PACKAGING_DIR
set -euo pipefail
packaging=$1
status=0
check() {
    local locale=$1 page=$2 warnings
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || {
        echo "manpage: man fails on $page under LC_ALL=$locale" >&2
        status=1
    }
    if [ -n "$warnings" ]; then
        printf 'manpage: %s under LC_ALL=%s:\n%s\n' "$page" "$locale" "$warnings" >&2
        status=1
    fi
}
check C "$packaging/songshift.1"
check C.UTF-8 "$packaging/songshift.1"
check C.UTF-8 "$packaging/songshift.ru.1"
[ "$status" -eq 0 ] && echo "manpage: passed"
exit "$status"
