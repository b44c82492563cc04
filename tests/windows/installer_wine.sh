#!/usr/bin/env bash
# The installer under Wine, as a user's silent installs and uninstalls, one over another:
#   1. into a custom folder with a Cyrillic name, under a folder that is not there yet: the zip's
#      files, the uninstaller, the Start-menu shortcut (its item list spells the program's path in
#      UTF-16), the entry of "Apps & features" and "Open with" for both playlist types (never their
#      default); the installed program shows its window;
#   2. again without a folder: into the folder of the install there, replacing it in place;
#      Program Files stays without it;
#   3. into Program Files, chosen: the install moves there, the first folder and the one made
#      for it go; the program started through the shortcut shows its window;
#   4. the uninstaller of a copy that the system does not know as the install (a copy of the
#      folder) removes that copy and nothing of the install's: shortcut and keys stay;
#   5. the install's uninstaller, and a restart of Wine: the file system (the temporary folder
#      too) and the registry's software keys as they were before.
# Every wait polls a condition, and every Wine program and every wait for the prefix's programs to
# end has a bound of its own.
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
here=$(cd "$(dirname "$0")" && pwd)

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
temp=$(find "$drive_c/users" -mindepth 2 -maxdepth 2 -name Temp -print -quit)
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Songshift.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Songshift'
standard='C:\Program Files\Songshift'
custom_parent='C:\Мои программы'
custom='C:\Мои программы\Песни Songshift'
unix_path() { printf '%s\n' "$drive_c/${1#C:\\}" | tr '\\' /; }

# A run that failed half way leaves nothing for this one to find: no file, no key, and no program
# still running in the prefix (a run ended by CTest's limit leaves its programs there, and the
# first wait for the prefix's programs to end would wait for them for ever).
bounded 30 "the end of an earlier run's programs" env WINEPREFIX="$prefix" wineserver -k || true
rm -rf "$(unix_path "$standard")" "$(unix_path "$custom_parent")" "$(unix_path 'C:\Копия Songshift')" \
    "$shortcut" "$temp"/~nsu*
for key in "$uninstall_key" 'HKLM\Software\Classes\Songshift.Playlist' \
    'HKLM\Software\Classes\Applications\songshift.exe' \
    'HKLM\Software\Classes\.m3u' 'HKLM\Software\Classes\.m3u8'; do
    w reg delete "$key" /f >/dev/null 2>&1 || true
done

# What the prefix holds: its files outside Wine's own folder (the temporary folder's too), the
# software's part of its registry (not Wine's record of the display) without the times of the
# keys' last changes, and the file operations left for the next start of the system.
state() {
    settled
    (cd "$drive_c" && find . -path ./windows -prune -o -print | LC_ALL=C sort)
    awk '/^\[/ { keep = $0 ~ /^\[Software\\\\/; sub(/\] [0-9]+$/, "]") } /^#time=/ { next } keep' \
        "$prefix/system.reg" "$prefix/user.reg"
    grep -a PendingFileRenameOperations "$prefix/system.reg" || true
}
before=$(state)

# Runs the installer with its arguments as one command line, unquoted, as NSIS wants /D=
# (with blanks in it, last on the line): Wine quotes only a word that holds a blank.
install() {
    local words
    read -r -a words <<<"$*"
    w "$setup" "${words[@]}" || fail "the install '$*' failed with status $?"
    settled
}

# The value of a key as regedit writes it ("text" with \ and " escaped, dword:0000002a,
# hex(0):), or nothing: reg shows other values than ASCII in the console's code page.
value() {
    rm -f "$work/key.reg"
    w reg export "$1" "Z:$(printf '%s' "$work/key.reg" | tr / '\\')" /y >/dev/null 2>&1 || return 0
    local name="\"$2\""
    [ "$2" = "" ] && name=@
    iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r' |
        awk -v name="$name" 'NR > 1 && /^\[/ { sections++ } sections == 1 && index($0, name "=") == 1 {
            print substr($0, length(name) + 2); exit }'
}
as_reg() { printf '"%s"' "$(printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g')"; }
expect_value() {
    local got
    got=$(value "$1" "$2")
    [ "$got" = "$3" ] || fail "$1 $2 is '$got', not '$3'"
}

mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip") || fail "the zip could not be unpacked"
unpacked=$(find "$work/zip" -mindepth 1 -maxdepth 1 -type d | head -n 1)

# Everything an install in FOLDER has and makes, the shortcut and keys leading there.
expect_installed() {
    local folder=$1 unix exe
    unix=$(unix_path "$folder")
    exe="$folder\\songshift.exe"
    [ -d "$unix" ] || fail "nothing was installed into $folder"
    diff -r -x uninstall.exe "$unpacked" "$unix" >&2 || fail "the files in $folder differ from the zip's"
    [ -f "$unix/uninstall.exe" ] || fail "no uninstaller was installed into $folder"

    # The shortcut: its item list, which the system follows first, spells the program's path in
    # UTF-16, and it starts in the program's folder.
    [ -f "$shortcut" ] || fail "no Start-menu shortcut"
    local link
    link=$(python3 "$here/shortcut.py" "$shortcut") || fail "the shortcut could not be read"
    grep -qxF "target=$exe" <<<"$link" || fail "the shortcut does not lead to $exe: $link"
    grep -qxF "working=$folder" <<<"$link" || fail "the shortcut does not start in $folder: $link"

    # "Apps & features".
    expect_value "$uninstall_key" DisplayName '"Songshift"'
    expect_value "$uninstall_key" DisplayVersion '"1.34.0"'
    expect_value "$uninstall_key" Publisher '"Songshift"'
    expect_value "$uninstall_key" InstallLocation "$(as_reg "$folder")"
    expect_value "$uninstall_key" DisplayIcon "$(as_reg "$exe,0")"
    expect_value "$uninstall_key" UninstallString "$(as_reg "\"$folder\\uninstall.exe\"")"
    expect_value "$uninstall_key" QuietUninstallString "$(as_reg "\"$folder\\uninstall.exe\" /S")"
    local size kb installed
    size=$(value "$uninstall_key" EstimatedSize)
    [[ "$size" =~ ^dword:([0-9a-f]{8})$ ]] || fail "EstimatedSize is '$size'"
    installed=$((16#${BASH_REMATCH[1]}))
    kb=$(du -s -k --apparent-size -- "$unix" | cut -f1)
    [ "$installed" -le "$kb" ] && [ "$installed" -ge $((kb * 9 / 10)) ] ||
        fail "EstimatedSize is $installed KB for $kb KB installed"

    # "Open with" for both playlist types, and neither's default taken.
    expect_value 'HKLM\Software\Classes\Songshift.Playlist\shell\open\command' "" \
        "$(as_reg "\"$exe\" \"%1\"")"
    expect_value 'HKLM\Software\Classes\Applications\songshift.exe\shell\open\command' "" \
        "$(as_reg "\"$exe\" \"%1\"")"
    local type
    for type in .m3u .m3u8; do
        expect_value "HKLM\\Software\\Classes\\$type\\OpenWithProgids" Songshift.Playlist 'hex(0):'
        expect_value "HKLM\\Software\\Classes\\Applications\\songshift.exe\\SupportedTypes" "$type" '""'
        expect_value "HKLM\\Software\\Classes\\$type" "" ""
    done
}

# 1. Into a custom folder whose parent is not there yet.
install /S "/D=$custom"
expect_installed "$custom"
head -c 3 "$(unix_path "$custom")/README-ru.txt" | cmp -s - <(printf '\357\273\277') ||
    fail "README-ru.txt does not start with UTF-8's byte-order mark"
# Wine writes the shortcut's other form of the path, in the system's code page, with "?" for
# every Cyrillic letter, and follows that one, so it cannot start the program through this
# shortcut ("File not found"): the program is started where the item list leads.
launch_installed() {
    cd "$work"
    exec "$wine_sh" "$custom\\songshift.exe"
}
program=launch_installed
start_program
close_and_expect_exit

# 2. Again, without a folder: over the install there, in place. A file of it that changed since
# is the zip's again.
printf 'changed since' >"$(unix_path "$custom")/LICENSE.txt"
install /S
[ ! -e "$(unix_path "$standard")" ] || fail "the second install went into $standard, not over $custom"
expect_installed "$custom"

# 3. Into Program Files, chosen: the install moves there, and what the installer made for the
# first goes with it.
install /S "/D=$standard"
expect_installed "$standard"
[ ! -e "$(unix_path "$custom_parent")" ] ||
    fail "the move to $standard left $(find "$(unix_path "$custom_parent")" | head -n 5)"
# Wine's start hands the program over and ends without waiting for it (a shortcut gives it no
# process to wait on); what waits in its place until the prefix's programs have ended cannot
# tell the program's exit status.
launch_through_shortcut() {
    cd "$work"
    "$wine_sh" start /unix "$shortcut" || exit 1
    exec env WINEPREFIX="$prefix" wineserver --wait
}
program=launch_through_shortcut
start_program
close_and_expect_exit

# 4. A copy of the installed folder, which the system does not know as the install: its
# uninstaller removes that copy and nothing of the install's. Started by its Windows path, as
# "Apps & features" starts an uninstaller (Wine gives a program started by its Linux path the
# path of drive Z:, another spelling of the folder).
copy='C:\Копия Songshift'
cp -a "$(unix_path "$standard")" "$(unix_path "$copy")"
w "$copy\uninstall.exe" /S || fail "the copy's uninstall failed with status $?"
settled
[ ! -e "$(unix_path "$copy")" ] || fail "the copy's uninstall left $(find "$(unix_path "$copy")" | head -n 5)"
expect_installed "$standard"

# 5. The install's. The uninstaller goes on from a copy of itself in a folder of the temporary
# folder, which it leaves to the system to remove when it starts again; Wine's restart does that.
w "$standard\uninstall.exe" /S || fail "the silent uninstall failed with status $?"
settled
bounded 120 "wineboot --restart" "$wine_sh" wineboot --restart || fail "wineboot --restart failed with status $?"
settled
[ ! -e "$(unix_path "$standard")" ] || fail "the uninstall left $(find "$(unix_path "$standard")" | head -n 5)"
[ ! -e "$shortcut" ] || fail "the uninstall left the shortcut"
leftovers=$(find "$temp" -mindepth 1 -maxdepth 1 -name '~nsu*' | head -n 5)
[ -z "$leftovers" ] || fail "the uninstall left in the temporary folder: $leftovers"
after=$(state)
if [ "$after" != "$before" ]; then
    diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2 || true
    fail "the uninstalls left the prefix otherwise than it was (before < > after)"
fi
echo "installer_wine: passed"
