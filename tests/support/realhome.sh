#!/usr/bin/env bash
# Runs a command (a test run) and fails when it made, in the real home, one of the names that the
# programs our tests start would make in a home: the home of the password database, where some
# libraries write whatever $HOME says (Mesa's shader cache), and $HOME. Only names that were not
# there before count; on a shared machine another program may make one of them meanwhile, so the
# message names what appeared.
#   tests/support/realhome.sh COMMAND [ARGUMENT...]
set -euo pipefail
names=(
    .cache/mesa_shader_cache .cache/fontconfig .cache/at-spi .cache/openbox .cache/wine
    .cache/Songshift .config/Songshift .config/QtProject.conf .config/openbox .config/menus
    .local/share/Songshift .local/share/recently-used.xbel .local/share/applications
    .local/share/desktop-directories .local/share/mime .local/state/Songshift .dbus .wine
)
homes=()
# A user without an entry (a build root's) has no such home.
account_home=$(getent passwd "$(id -u)" | cut -d: -f6 || true)
[ -z "$account_home" ] || homes+=("$account_home")
[ -z "${HOME:-}" ] || [ "$HOME" = "$account_home" ] || homes+=("$HOME")
absent=()
for home in "${homes[@]}"; do
    for name in "${names[@]}"; do
        [ -e "$home/$name" ] || absent+=("$home/$name")
    done
done
status=0
"$@" || status=$?
made=()
for path in "${absent[@]}"; do
    [ ! -e "$path" ] || made+=("$path")
done
if [ "${#made[@]}" -gt 0 ]; then
    echo "realhome.sh: the run made in the real home: ${made[*]}" >&2
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
