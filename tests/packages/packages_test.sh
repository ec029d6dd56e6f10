#!/usr/bin/env bash
# Tests the Windows packages under wine, in a wine prefix and an X server of
# the test's own: the zip unpacked into a fresh folder runs as it is (the
# converter converts, the window opens and closes); the installer installs
# silently for the current user, with its Start-menu link and its entry in
# the list of installed programs; the installed programs work; the
# uninstaller, started as that entry says, removes what was installed and
# keeps what the user wrote into the folder.
#
# Usage: tests/packages/packages_test.sh DISTDIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/x11.sh
. "$(dirname "$0")/../lib/x11.sh"
# shellcheck source-path=SCRIPTDIR source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
# The template sets the packages must ship.
# shellcheck source-path=SCRIPTDIR source=../../scripts/template-sets.sh
. "$(dirname "$0")/../../scripts/template-sets.sh"

dist=$(cd "${1:?usage: packages_test.sh DISTDIR}" && pwd)
# The version the packages must carry, from the build's one source: in the
# folder and file names, the window's caption, --version and the installer
# (checked below).
version=$(sed -n 's/^project(Tindrel2 VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
[ -n "$version" ] || { echo "FAIL: no version in CMakeLists.txt's project()" >&2; exit 1; }
name=Tindrel2-$version
zip=$dist/$name-win64.zip
setup=$dist/$name-setup.exe
payload=("${template_names[@]}" Probe.pch README.txt Tindrel2.exe drum.raw drum.wav tindrel2-convert.exe
         "${template_sets[@]}")
for set in "${template_sets[@]}"; do
    payload+=("${template_names[@]/#/$set/}")
done
uninst_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tindrel2'
# The example templates the packages must ship, as the repository has them.
templates=$(cd "$(dirname "$0")/../../templates" && pwd)

for tool in wine wineserver winepath unzip Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tindrel2-packages.XXXXXX")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
xvfb_pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A prefix and a home of the test's own keep the user's own home out of it.
use_wine "$work/prefix" "$work/home"
# A hang guard only: a wine program that waits for input never ends.
wine_run() { timeout 120 wine "$@"; }
make_wineprefix

# An X server of the test's own for the window; waits are up to 30 s.
start_xvfb -t 30 "$work" -screen 0 1024x768x24 || exit 1

# Lines joined into one, for messages.
oneline() { tr '\n' ' ' <<<"$1"; }
# The file names in a folder, sorted, one a line.
listing() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort); }
expect_listing() {  # folder, what, expected names...
    local folder=$1 what=$2
    shift 2
    local want got
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    got=$(listing "$folder")
    [ "$got" = "$want" ] || fail "$what: expected [$(oneline "$want")], found [$(oneline "$got")]"
}
# The subsystem field of a PE program's optional header: 2 window, 3 console.
pe_subsystem() {
    local pe
    pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tu2 -j$((pe + 92)) -N2 "$1" | tr -d ' '
}
# Runs the converter PROGRAM in FOLDER on SAMPLE to OUTPUT and checks the
# run: exit 0, "Finished!" last, on standard error no line of the converter
# but the count of the values the templates leave out (188 of drum.raw's),
# the four outputs in OUTDIR filled from the templates beside the program,
# and no scratch file left.
convert_ok() {  # what, program, folder, sample, output, outdir, stem
    local what=$1 program=$2 folder=$3 sample=$4 output=$5 outdir=$6 stem=$7 log errors rc=0 i
    log=$(cd "$folder" && wine_run "$program" "$sample" "$output" 2>"$work/convert.err") || rc=$?
    log=${log//$'\r'/}
    errors=$(tr -d '\r' <"$work/convert.err" | grep '^tindrel2-convert: ' |
        grep -v "^tindrel2-convert: the templates hold [0-9]* of the [0-9]* values of the sample '[^']*'; its last [0-9]* are left out$" || true)
    [ "$rc" -eq 0 ] || fail "$what: exit $rc: $log $(cat "$work/convert.err")"
    [ -z "$errors" ] || fail "$what: on standard error: $errors"
    [ "$(tail -n 1 <<<"$log")" = "Finished!" ] || fail "$what: last message is not Finished!: $log"
    local appdir
    appdir=$(dirname "$program")
    for ((i = 1; i <= template_parts; i++)); do
        local out=$outdir/$i$stem.pch template=$appdir/${i}Template.pch
        if [ ! -s "$out" ]; then
            fail "$what: no output $i$stem.pch"
        elif [ "$(wc -l <"$out")" -ne "$(wc -l <"$template")" ] || cmp -s "$out" "$template"; then
            fail "$what: $i$stem.pch is not ${i}Template.pch with the values filled in"
        fi
    done
    [ ! -e "$appdir/Temp" ] || fail "$what: the scratch file was left behind"
}

# Starts the window program, waits for its window and ends it with Alt+X,
# as a user would; it must then exit with status 0.
window_ok() {  # what, program
    local what=$1 program=$2 pid rc=0 window
    (cd "$(dirname "$program")" && exec timeout 60 wine "$program") >"$work/window.log" 2>&1 &
    pid=$!
    if ! wait_for -t 30 has_window "^Tindrel2 - ${version//./\\.}\$"; then
        fail "$what: no window 'Tindrel2 - $version' appeared"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        return
    fi
    window=$(visible_window "^Tindrel2 - ${version//./\\.}\$")
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key alt+x
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "$what: exit $rc after Alt+X: $(cat "$work/window.log")"
}

# The templates in a folder are the example templates, byte for byte: the
# default set beside the programs and in the folder of its readings, the
# other set in its own, and the probe; and the example sample beside them,
# where --help and the manual page say it stands.
shipped_ok() {  # what, folder
    local name pair
    for name in "${template_names[@]}"; do
        for pair in "${template_placed[@]}"; do
            cmp -s "$2/${pair%%=*}/$name" "$templates/${pair#*=}/$name" ||
                fail "$1: ${pair%%=*}/$name is not templates/${pair#*=}/$name"
        done
    done
    cmp -s "$2/Probe.pch" "$templates/Probe.pch" || fail "$1: Probe.pch is not templates/Probe.pch"
    for i in drum.raw drum.wav; do
        cmp -s "$2/$i" "$templates/../examples/$i" || fail "$1: $i is not examples/$i"
    done
}

echo "-- zip"
unpacked="$work/unpacked here"
mkdir "$unpacked"
unzip -q "$zip" -d "$unpacked"
expect_listing "$unpacked" "zip contents" "$name" "${payload[@]/#/$name/}"
# Entries in name order, the folder first, so that the same files give the same zip.
entries=$(unzip -Z1 "$zip")
if [ "$entries" != "$(LC_ALL=C sort <<<"$entries")" ] || [ "$(head -n 1 <<<"$entries")" != "$name/" ]; then
    fail "zip entries are not in name order: [$(oneline "$entries")]"
fi
app=$unpacked/$name
if grep -q $'[^\r]$' "$app/README.txt" || [ "$(tail -c 2 "$app/README.txt" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    fail "README.txt: not every line ends with CR LF"
fi
[ "$(pe_subsystem "$app/Tindrel2.exe")" = 2 ] || fail "zip: Tindrel2.exe is not a window program"
[ "$(pe_subsystem "$app/tindrel2-convert.exe")" = 3 ] || fail "zip: tindrel2-convert.exe is not a console program"
shipped_ok "zip" "$app"
convert_ok "zip converter" "$app/tindrel2-convert.exe" "$app" drum.raw drum.pch "$app" drum
convert_ok "zip converter, the example WAV" "$app/tindrel2-convert.exe" "$app" drum.wav wav.pch "$app" wav
window_ok "zip window" "$app/Tindrel2.exe"

echo "-- one version"
# The converter, the installer's version record and the README say the
# version that names the folder and shows in the caption (window_ok).
reported=$(wine_run "$app/tindrel2-convert.exe" --version | tr -d '\r')
[ "$reported" = "tindrel2-convert $version" ] || fail "--version says [$reported], not $version"
# A value of the version record follows its name, as UTF-16 strings.
record_value() { strings -el -n 1 "$setup" | grep -A1 -x "$1" | sed -n 2p; }
for field in FileVersion ProductVersion; do
    [ "$(record_value "$field")" = "$version" ] || fail "the installer's $field is [$(record_value "$field")], not $version"
done
[ "$(head -n 1 "$app/README.txt" | tr -d '\r')" = "Tindrel2 $version for Windows" ] ||
    fail "README.txt is headed [$(head -n 1 "$app/README.txt")]"

localappdata=$(wine_run cmd /c echo %LOCALAPPDATA% | tr -d '\r')
appdata=$(wine_run cmd /c echo %APPDATA% | tr -d '\r')
instdir_win="$localappdata\\Programs\\Tindrel2"
instdir=$(winepath -u "$instdir_win")
instdir=${instdir%/}
shortcut=$(winepath -u "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Tindrel2.lnk")

# Windows runs a program with the rights its manifest asks for; both the
# installer and the uninstaller must ask for no more than the user's own.
execution_level() { grep -a -o 'requestedExecutionLevel level="[A-Za-z]*"' "$1" | head -n 1 | cut -d'"' -f2; }
[ "$(execution_level "$setup")" = asInvoker ] || fail "the installer asks for [$(execution_level "$setup")] rights, not asInvoker"

reg_value() { wine_run reg query "$uninst_key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v v="$1" '$1 == v { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }'; }

# Installs, optionally lets the user write into the folder, uninstalls as
# the entry in the list of installed programs says, and checks what stays.
install_cycle() {  # what, user_writes (yes/no)
    local what=$1 user_writes=$2 rc=0
    echo "-- $what"
    wine_run "$setup" /S || rc=$?
    wineserver -w
    [ "$rc" -eq 0 ] || fail "$what: the installer exited $rc"
    [ -d "$instdir" ] || { fail "$what: nothing installed in $instdir"; return; }
    expect_listing "$instdir" "$what: installed files" "${payload[@]}" uninstall.exe
    shipped_ok "$what" "$instdir"
    [ "$(execution_level "$instdir/uninstall.exe")" = asInvoker ] || fail "$what: the uninstaller asks for more rights than the user's"
    [ -s "$shortcut" ] || fail "$what: no Start-menu link"
    grep -qa 'Tindrel2\.exe' "$shortcut" || fail "$what: the Start-menu link does not name Tindrel2.exe"

    local v want
    while IFS='|' read -r v want; do
        [ "$(reg_value "$v")" = "$want" ] || fail "$what: registry $v is [$(reg_value "$v")], expected [$want]"
    done <<EOT
DisplayName|Tindrel2
DisplayVersion|$version
Publisher|Glimmerhorn
DisplayIcon|$instdir_win\\Tindrel2.exe,0
InstallLocation|$instdir_win
UninstallString|"$instdir_win\\uninstall.exe"
QuietUninstallString|"$instdir_win\\uninstall.exe" /S
NoModify|0x1
NoRepair|0x1
EOT
    # The size of the installed files in KiB, the uninstaller aside: within
    # half and one and a half times what the folder holds.
    local size folder_kib
    size=$(reg_value EstimatedSize)
    folder_kib=$(du -sk --apparent-size "$instdir" | cut -f1)
    if ! [[ $size =~ ^0x[0-9a-f]+$ ]] || ((size * 2 < folder_kib || size * 2 > folder_kib * 3)); then
        fail "$what: EstimatedSize [$size] is not the size in KiB ($folder_kib KiB installed)"
    fi

    # The installed converter, started from another folder, finds its
    # templates beside itself.
    local patches=$work/patches
    rm -rf "$patches"
    mkdir "$patches"
    cp "$instdir/drum.raw" "$patches/"
    convert_ok "$what: installed converter" "$instdir/tindrel2-convert.exe" "$patches" drum.raw kick.pch "$patches" kick
    window_ok "$what: installed window" "$instdir/Tindrel2.exe"

    local kept=()
    if [ "$user_writes" = yes ]; then
        convert_ok "$what: output into the install folder" "$instdir/tindrel2-convert.exe" "$patches" drum.raw \
            "$instdir_win\\mine.pch" "$instdir" mine
        local i
        for ((i = 1; i <= template_parts; i++)); do kept+=("${i}mine.pch"); done
        # A run that was cut short leaves its scratch file.
        printf 'x' >"$instdir/Temp"
    fi

    local quiet program
    quiet=$(reg_value QuietUninstallString)
    program=${quiet#\"}
    program=${program%%\"*}
    rc=0
    # The uninstaller runs a copy of itself and returns at once; wineserver -w
    # waits until the copy has finished.
    wine_run "$program" /S || rc=$?
    wineserver -w
    [ "$rc" -eq 0 ] || fail "$what: the uninstaller exited $rc"
    if [ ${#kept[@]} -eq 0 ]; then
        [ ! -e "$instdir" ] || fail "$what: the emptied install folder stays: [$(listing "$instdir" | tr '\n' ' ')]"
    elif [ -d "$instdir" ]; then
        expect_listing "$instdir" "$what: after uninstalling" "${kept[@]}"
    else
        fail "$what: the uninstaller removed the user's outputs"
    fi
    [ ! -e "$shortcut" ] || fail "$what: the Start-menu link stays"
    ! wine_run reg query "$uninst_key" >/dev/null 2>&1 || fail "$what: the registry entry stays"
}
install_cycle "installer, user writes into the folder" yes
rm -rf "$instdir"
install_cycle "installer, nothing added" no

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "packages: all checks passed"
