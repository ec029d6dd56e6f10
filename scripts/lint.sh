#!/usr/bin/env bash
# Static analysis of the project's own code (engine/, audio/, converter/, patch/, ui/ and
# Tindrel2.cpp): clang-tidy with the checks in .clang-tidy, on the compile
# commands of a clang configuration in build-lint and, for the sources only
# the Windows edition builds, of a mingw-w64 configuration in
# build-lint-windows; and cppcheck with the suppressions in
# scripts/cppcheck-suppressions.txt. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
cmake -S . -B build-lint -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DTINDREL2_BUILD_TESTS=OFF >/dev/null
# The analysis needs the headers that Qt's tools generate, not a build.
mapfile -t autogen < <(cmake --build build-lint --target help | sed -n 's/^\.\.\. \(.*_autogen\)$/\1/p')
if [ ${#autogen[@]} -gt 0 ]; then
    cmake --build build-lint -j "$jobs" --target "${autogen[@]}" >/dev/null
fi
# Include paths inline rather than in response files, so that each compile
# command stands on its own.
cmake --no-warn-unused-cli -S . -B build-lint-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES=OFF \
    -DTINDREL2_BUILD_TESTS=OFF >/dev/null

own="^$PWD/(engine|audio|converter|patch|ui)/|^$PWD/Tindrel2\.cpp$"
own_sources() {
    sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" | grep -E "$own" | sort -u
}
mapfile -t sources < <(own_sources build-lint)
# Sources both editions build are analysed once, in the clang configuration.
mapfile -t windows_sources < <(comm -13 <(own_sources build-lint) <(own_sources build-lint-windows))

# clang parses the Windows sources for the cross compiler's target, against
# the C++ library and Windows headers that compiler itself uses (its list of
# include folders, less its own built-in headers, for which clang has its own).
cross=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' build-lint-windows/compile_commands.json | head -n 1)
builtin=("$(realpath "$("$cross" -print-file-name=include)")" "$(realpath "$("$cross" -print-file-name=include-fixed)")")
windows_args=(--extra-arg-before=--target="$("$cross" -dumpmachine)" --extra-arg=-nostdinc++ --extra-arg=-nostdlibinc)
while read -r dir; do
    dir=$(realpath "$dir")
    [[ " ${builtin[*]} " == *" $dir "* ]] || windows_args+=(--extra-arg=-isystem"$dir")
done < <("$cross" -E -x c++ - -v </dev/null 2>&1 |
    sed -n '/^#include <\.\.\.> search starts here:$/,/^End of search list\.$/s/^ //p')

status=0
tidy() {
    local build=$1
    shift
    xargs -P "$jobs" -n 1 clang-tidy -p "$build" "$@" --quiet --header-filter="^$PWD/(engine|audio|converter|patch|ui)/" \
        2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2)
}
echo "clang-tidy: ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | tidy build-lint || status=1
echo "clang-tidy, Windows edition: ${#windows_sources[@]} files"
printf '%s\n' "${windows_sources[@]}" | tidy build-lint-windows "${windows_args[@]}" || status=1

echo "cppcheck"
mapfile -t generated < <(find build-lint -type d -path '*_autogen/include')
cppcheck --enable=warning,performance,portability,style --std=c++20 --language=c++ --library=qt \
    --inline-suppr --suppressions-list=scripts/cppcheck-suppressions.txt --error-exitcode=1 --quiet \
    -j "$jobs" -I engine -I audio -I patch -I ui -I ui/qt -I build-lint/generated "${generated[@]/#/-I}" engine audio converter patch ui Tindrel2.cpp || status=1

if [ $status -ne 0 ]; then
    echo "lint: findings above"
    exit 1
fi
echo "lint: clean"
