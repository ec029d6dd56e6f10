#!/usr/bin/env bash
# Static analysis of the project's own code (engine/, converter/, ui/ and
# Tindrel2.cpp): clang-tidy with the checks in .clang-tidy, on the compile
# commands of a clang configuration in build-lint, and cppcheck with the
# suppressions in scripts/cppcheck-suppressions.txt. Any finding fails.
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

own="^$PWD/(engine|converter|ui)/|^$PWD/Tindrel2\.cpp$"
mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' build-lint/compile_commands.json |
    grep -E "$own" | sort -u)
echo "clang-tidy: ${#sources[@]} files"
status=0
printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 1 clang-tidy -p build-lint --quiet --header-filter="^$PWD/(engine|converter|ui)/" \
        2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2) || status=1

echo "cppcheck"
mapfile -t generated < <(find build-lint -type d -path '*_autogen/include')
cppcheck --enable=warning,performance,portability,style --std=c++20 --language=c++ --library=qt \
    --inline-suppr --suppressions-list=scripts/cppcheck-suppressions.txt --error-exitcode=1 --quiet \
    -j "$jobs" -I engine -I ui -I ui/qt "${generated[@]/#/-I}" engine converter ui Tindrel2.cpp || status=1

if [ $status -ne 0 ]; then
    echo "lint: findings above"
    exit 1
fi
echo "lint: clean"
