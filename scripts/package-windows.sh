#!/usr/bin/env bash
# Builds the Windows edition (cross-built with mingw-w64 in build-windows/,
# the folder the Windows tests run in) and packs it into dist/:
#   Tindrel2-VERSION-win64.zip   a folder Tindrel2-VERSION/ that runs where it is unpacked
#   Tindrel2-VERSION-setup.exe   a per-user installer (NSIS), no administrator rights
# VERSION is the build's (project() in CMakeLists.txt), which the build
# writes beside the programs as version.txt.
#
# Usage: scripts/package-windows.sh [BINDIR]
#   BINDIR  pack the programs already built there instead of building
# The folder keeps the configuration the tests gave it (RelWithDebInfo
# unless told otherwise), so the packages hold the programs the tests ran,
# without their debug information; only the two programs are built here.
set -euo pipefail
cd "$(dirname "$0")/.."

icon=ui/pictures/Tindrel2.ico
mingw=x86_64-w64-mingw32

if [ $# -ge 1 ]; then
    bindir=$(cd "$1" && pwd)
else
    cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
    cmake --build build-windows -j "$(nproc)" --target Tindrel2 tindrel2-convert
    bindir=$PWD/build-windows/bin
fi
for f in "$bindir/Tindrel2.exe" "$bindir/tindrel2-convert.exe" "$bindir/version.txt" "$icon"; do
    [ -f "$f" ] || { echo "package-windows: $f is missing" >&2; exit 1; }
done
version=$(cat "$bindir/version.txt")
# MAJOR.MINOR: the installer's version record appends .0.0.
[[ $version =~ ^[0-9]+\.[0-9]+$ ]] || { echo "package-windows: version.txt holds [$version], not MAJOR.MINOR" >&2; exit 1; }
name=Tindrel2-$version

# Every file gets the time of the last commit, so that the same sources
# give the same zip.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
# strip stamps the programs with it too.
export SOURCE_DATE_EPOCH=$epoch

mkdir -p dist
stage=$(mktemp -d "${TMPDIR:-/tmp}/tindrel2-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
dir=$stage/$name
mkdir "$dir"
for exe in Tindrel2.exe tindrel2-convert.exe; do
    "$mingw-strip" -o "$dir/$exe" "$bindir/$exe"
done
# The template sets, as templates/sets.txt lists them: the default one
# beside the programs, and each in a folder named for the readings it is
# made for. The installer learns them from TemplateSets.nsh, written here.
# shellcheck source=scripts/template-sets.sh
. scripts/template-sets.sh
cp "${template_names[@]/#/templates/}" templates/Probe.pch examples/drum.raw examples/drum.wav "$dir/"
sets_nsh=$stage/TemplateSets.nsh
# shellcheck disable=SC2016 # NSIS's own ${...} and $INSTDIR
{
    echo "; Written by scripts/package-windows.sh from templates/sets.txt."
    echo '!macro Templates action prefix'
    printf '  !insertmacro ${action} "${prefix}%s"\n' "${template_names[@]}"
    echo '!macroend'
    echo '!macro TemplateSets action'
    printf '  !insertmacro Templates ${action} "%s\\"\n' "${template_sets[@]}"
    echo '!macroend'
    echo '!macro SetFolders action'
    printf '  ${action} "$INSTDIR\\%s"\n' "${template_sets[@]}"
    echo '!macroend'
} >"$sets_nsh"
for i in "${!template_sets[@]}"; do
    set=${template_sets[$i]}
    mkdir "$dir/$set"
    cp "${template_names[@]/#/templates/${template_sources[$i]}/}" "$dir/$set/"
    chmod 755 "$dir/$set"
done
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/windows/README.txt >"$dir/README.txt"
chmod 755 "$dir" "$dir"/*.exe
chmod 644 "$dir"/*.pch "$dir"/*/*.pch "$dir"/drum.raw "$dir"/drum.wav "$dir"/README.txt
touch -h -d "@$epoch" "$dir" "$dir"/* "$dir"/*/*

zip=$PWD/dist/$name-win64.zip
rm -f "$zip"
(cd "$stage" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -X -q -@ "$zip")

setup=$PWD/dist/$name-setup.exe
rm -f "$setup"
makensis -V2 -WX -DVERSION="$version" -DSTAGE="$dir" -DICON="$PWD/$icon" -DOUTFILE="$setup" \
    -DSETS="$sets_nsh" packaging/windows/Tindrel2.nsi

(cd dist && sha256sum "$name-win64.zip" "$name-setup.exe" >SHA256SUMS)
echo "Wrote dist/$name-win64.zip and dist/$name-setup.exe"
