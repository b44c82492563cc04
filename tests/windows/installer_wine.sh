#!/usr/bin/env bash
# The installer under Wine, as a user's silent install and uninstall: installs with /S, finds the
# zip's files in Program Files\Songshift, the Start-menu shortcut, the entry of "Apps & features"
# and "Open with" for both playlist types (never their default); starts the installed program and
# sees its window; uninstalls with /S and finds the file system and the registry as they were
# before. Every wait polls a condition, and every Wine program and every wait for the prefix's
# programs to end has a bound of its own.
#   installer_wine.sh WINE_SH SETUP ZIP PREFIX
# PREFIX: a Wine prefix whose programs may open windows.
set -euo pipefail
source "$(dirname "$0")/../app/xsession.sh"
source "$(dirname "$0")/winesession.sh"
wine_sh=$1
setup=$2
zip=$3
prefix=$4
export SONGSHIFT_WINEPREFIX=$prefix

# A step that passes its bound fails the test by its name, with the Wine programs still running,
# long before CTest's limit. Its message goes where the test's own go, also when the step's
# output is thrown away.
exec 3>&2
bounded() {
    local bound=$1 what=$2 status=0
    shift 2
    timeout -k 5 "$bound" "$@" || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        {
            echo "$test_name: the prefix's programs when $what passed its bound:"
            prefix_programs
        } >&3
        fail "$what took more than $bound s" 2>&3
    fi
    return "$status"
}
# The processes of this prefix: pid, seconds running, command line.
prefix_programs() {
    local environ p
    for environ in /proc/[0-9]*/environ; do
        p=${environ#/proc/}
        p=${p%/environ}
        if tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "WINEPREFIX=$prefix"; then
            printf '%s %s %s\n' "$p" "$(ps -o etimes= -p "$p" | tr -d ' ')" \
                "$(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")"
        fi
    done
}
w() { bounded 60 "wine $(basename "$1")" "$wine_sh" "$@"; }
# Everything the prefix's programs wrote has reached its files once they have all ended.
settled() {
    bounded 60 "the end of the prefix's programs" env WINEPREFIX="$prefix" wineserver --wait
}

drive_c=$prefix/drive_c
folder="$drive_c/Program Files/Songshift"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Songshift.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Songshift'
exe='C:\Program Files\Songshift\songshift.exe'

# A run that failed half way leaves nothing for this one to find: no file, no key, and no program
# still running in the prefix (a run ended by CTest's limit leaves its programs there, and the
# first wait for the prefix's programs to end would wait for them for ever).
bounded 30 "the end of an earlier run's programs" env WINEPREFIX="$prefix" wineserver -k || true
rm -rf "$folder" "$shortcut"
for key in "$uninstall_key" 'HKLM\Software\Classes\Songshift.Playlist' \
    'HKLM\Software\Classes\Applications\songshift.exe' \
    'HKLM\Software\Classes\.m3u' 'HKLM\Software\Classes\.m3u8'; do
    w reg delete "$key" /f >/dev/null 2>&1 || true
done

# What the prefix holds: its files outside Wine's own and the temporary folders, the software's
# part of its registry (not Wine's record of the display) without the times of the keys' last
# changes, and the file operations left for the next start of the system.
state() {
    settled
    (cd "$drive_c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune -o -print |
        LC_ALL=C sort)
    awk '/^\[/ { keep = $0 ~ /^\[Software\\\\/; sub(/\] [0-9]+$/, "]") } /^#time=/ { next } keep' \
        "$prefix/system.reg" "$prefix/user.reg"
    grep -a PendingFileRenameOperations "$prefix/system.reg" || true
}
before=$(state)

# One value of a key, as reg shows it: "TYPE VALUE".
value() {
    local flag=(/v "$2")
    [ "$2" = "" ] && flag=(/ve)
    w reg query "$1" "${flag[@]}" 2>/dev/null | tr -d '\r' |
        sed -n -E 's/^ +[^ ].* +(REG_[A-Z_]+) *(.*)$/\1 \2/p' | head -n 1
}
expect_value() {
    local got
    got=$(value "$1" "$2")
    [ "$got" = "$3" ] || fail "$1 $2 is '$got', not '$3'"
}

w "$setup" /S || fail "the silent install failed with status $?"
settled

# The zip's files, byte for byte, and the uninstaller.
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip") || fail "the zip could not be unpacked"
[ -d "$folder" ] || fail "nothing was installed into Program Files\\Songshift"
diff -r -x uninstall.exe "$work/zip"/Songshift-*-win64 "$folder" >&2 ||
    fail "the installed files differ from the zip's"
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller was installed"
head -c 3 "$folder/README-ru.txt" | cmp -s - <(printf '\357\273\277') ||
    fail "README-ru.txt does not start with UTF-8's byte-order mark"

# The shortcut leads to the installed program.
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
link=$(strings -a "$shortcut"; strings -a -e l "$shortcut")
grep -qixF "$exe" <<<"$link" || fail "the shortcut does not lead to $exe"

# "Apps & features".
expect_value "$uninstall_key" DisplayName 'REG_SZ Songshift'
expect_value "$uninstall_key" DisplayVersion 'REG_SZ 1.34.0'
expect_value "$uninstall_key" Publisher 'REG_SZ Songshift'
expect_value "$uninstall_key" DisplayIcon "REG_SZ $exe,0"
expect_value "$uninstall_key" UninstallString 'REG_SZ "C:\Program Files\Songshift\uninstall.exe"'
expect_value "$uninstall_key" QuietUninstallString \
    'REG_SZ "C:\Program Files\Songshift\uninstall.exe" /S'
size=$(value "$uninstall_key" EstimatedSize)
[[ "$size" =~ ^REG_DWORD\ 0x([0-9a-f]+)$ ]] || fail "EstimatedSize is '$size'"
kb=$(du -s -k --apparent-size -- "$folder" | cut -f1)
installed=$((16#${BASH_REMATCH[1]}))
[ "$installed" -le "$kb" ] && [ "$installed" -ge $((kb * 9 / 10)) ] ||
    fail "EstimatedSize is $installed KB for $kb KB installed"

# "Open with" for both playlist types, and neither's default taken.
expect_value 'HKLM\Software\Classes\Songshift.Playlist\shell\open\command' "" "REG_SZ \"$exe\" \"%1\""
expect_value 'HKLM\Software\Classes\Applications\songshift.exe\shell\open\command' "" \
    "REG_SZ \"$exe\" \"%1\""
for type in .m3u .m3u8; do
    expect_value "HKLM\\Software\\Classes\\$type\\OpenWithProgids" Songshift.Playlist 'REG_NONE '
    expect_value "HKLM\\Software\\Classes\\Applications\\songshift.exe\\SupportedTypes" "$type" \
        'REG_SZ '
    default=$(value "HKLM\\Software\\Classes\\$type" "")
    [ "$default" = "REG_SZ (value not set)" ] ||
        fail "the installer set the default of $type: $default"
done

# The installed program, started where the shortcut leads.
launch() {
    cd "$work"
    exec "$wine_sh" "$exe"
}
program=launch
start_program
close_and_expect_exit

w "$folder/uninstall.exe" /S || fail "the silent uninstall failed with status $?"
# The uninstaller goes on from a copy of itself in the temporary folder, which it leaves to the
# system to remove when it starts again; Wine's restart does that.
settled
bounded 120 "wineboot --restart" "$wine_sh" wineboot --restart || fail "wineboot --restart failed with status $?"
settled
[ ! -e "$folder" ] || fail "the uninstall left $(find "$folder" | head -n 5)"
[ ! -e "$shortcut" ] || fail "the uninstall left the shortcut"
after=$(state)
if [ "$after" != "$before" ]; then
    diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2 || true
    fail "the uninstall left the prefix otherwise than it was (before < > after)"
fi
echo "installer_wine: passed"
