#!/usr/bin/env bash
# Install: cmake --install puts both programs, the templates and the icon in
# one folder, links the programs into bin/, and adds a menu entry and the
# icon where desktops look; the installed programs then work from the links.
#
# Usage: install_test.sh BUILDDIR SAMPLE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../../scripts/template-sets.sh
. "$(dirname "$0")/../../scripts/template-sets.sh"

build=$1
sample=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" || { cat "$prefix/install.log"; fail "cmake --install"; }

folder=$prefix/lib/tindrel2
for f in Tindrel2 tindrel2-convert "${template_names[@]}" Probe.pch drum.raw drum.wav tindrel2.png; do
    [ -f "$folder/$f" ] || fail "$folder/$f missing"
done
# The example templates as the repository has them: the default set beside
# the programs and in the folder named for its readings, each other set in
# its own, and the probe.
templates=$(dirname "$0")/../../templates
for name in "${template_names[@]}"; do
    for pair in "${template_placed[@]}"; do
        installed=$folder/${pair%%=*}/$name shipped=$templates/${pair#*=}/$name
        cmp -s "$installed" "$shipped" || fail "installed $installed is not $shipped"
    done
done
cmp -s "$folder/Probe.pch" "$templates/Probe.pch" || fail "installed Probe.pch is not templates/Probe.pch"
for f in drum.raw drum.wav; do
    cmp -s "$folder/$f" "$(dirname "$0")/../../examples/$f" || fail "installed $f is not examples/$f"
done
[ -x "$folder/Tindrel2" ] && [ -x "$folder/tindrel2-convert" ] || fail "programs not executable"
for size in 16 32; do
    [ -f "$prefix/share/icons/hicolor/${size}x$size/apps/tindrel2.png" ] || fail "icon ${size}x$size missing"
done

entry=$prefix/share/applications/tindrel2.desktop
[ -f "$entry" ] || fail "no menu entry"
grep -qx '\[Desktop Entry\]' "$entry" || fail "menu entry has no [Desktop Entry] group"
grep -qx 'Type=Application' "$entry" || fail "menu entry type"
grep -qx 'Icon=tindrel2' "$entry" || fail "menu entry icon"
exec_line=$(grep '^Exec=' "$entry")
[ "$exec_line" = "Exec=\"$folder/Tindrel2\"" ] || fail "menu entry runs '$exec_line'"

for p in Tindrel2 tindrel2-convert; do
    [ "$(readlink -f "$prefix/bin/$p")" = "$(readlink -f "$folder/$p")" ] || fail "bin/$p does not lead to the program"
done

# Through the link, the converter finds the templates beside the real file
# and leaves no scratch file there.
out=$prefix/out
mkdir "$out"
(cd / && "$prefix/bin/tindrel2-convert" "$sample" "$out/drum.pch") >"$prefix/convert.log" ||
    { cat "$prefix/convert.log"; fail "installed converter"; }
for ((j = 1; j <= template_parts; j++)); do [ -s "$out/${j}drum.pch" ] || fail "output $j missing"; done
[ ! -e "$folder/Temp" ] || fail "scratch file left behind"

# Without a display the window program says so in one line and names the
# installed converter.
set +e
message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/Tindrel2" 2>&1)
status=$?
set -e
[ "$status" = 1 ] || fail "without a display: status $status"
[ "$(wc -l <<<"$message")" = 1 ] || fail "without a display: more than one line: $message"
[[ $message == *"$folder/tindrel2-convert SAMPLE OUTPUT"* ]] || fail "without a display: $message"
# The manual page lies where man looks beside bin/, and carries the options
# of --help.
page=$prefix/share/man/man1/tindrel2-convert.1
[ -f "$page" ] || fail "manual page missing"
[ "$(MANPATH="$prefix/share/man" man -w tindrel2-convert)" = "$page" ] || fail "man does not find the page"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for option in --templates --check --help --version "sox drum.wav"; do
    [[ $text == *"$option"* ]] || fail "manual page lacks $option"
done

# The manual page's examples of the shipped files, as it writes them, in a
# folder of their own with the installed links on PATH: its copy of the
# example files beside the program, a conversion of each and the probe.
page_text=$(man -l "$page" 2>/dev/null)
for line in 'dir=$(dirname "$(readlink -f "$(command -v tindrel2-convert)")")' \
    'cp "$dir/drum.raw" "$dir/drum.wav" "$dir/Probe.pch" .' 'tindrel2-convert drum.wav out/drum' \
    'tindrel2-convert --preview next.wav Probe.pch'; do
    [[ $page_text == *"$line"* ]] || fail "manual page lacks the example: $line"
done
examples=$prefix/examples
mkdir "$examples"
(
    cd "$examples"
    export PATH=$prefix/bin:$PATH
    dir=$(dirname "$(readlink -f "$(command -v tindrel2-convert)")")
    cp "$dir/drum.raw" "$dir/drum.wav" "$dir/Probe.pch" .
    mkdir -p out
    tindrel2-convert drum.wav out/drum
    tindrel2-convert drum.raw out/raw
    tindrel2-convert --preview next.wav Probe.pch
) >"$prefix/examples.log" 2>&1 || { cat "$prefix/examples.log"; fail "the manual page's examples from the install"; }
for ((j = 1; j <= template_parts; j++)); do
    [ -s "$examples/out/${j}drum.pch" ] && [ -s "$examples/out/${j}raw.pch" ] || fail "example output $j missing"
done
[ -s "$examples/next.wav" ] || fail "the probe's preview missing"

echo "installed into $prefix and ran from there"
