#!/usr/bin/env bash
# Builds the project and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
# The benchmark programs are built too, so that they keep compiling; only
# scripts/bench.sh runs them.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDREL2_BUILD_BENCHMARKS=ON
cmake --build build -j "$jobs"
# Tests bring their own TIMEOUT; --timeout bounds any that lacks one.
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 120

# The Windows edition, cross-built and tested under wine.
scripts/run-windows-tests.sh
# Its packages, made from that build and tested under wine.
scripts/package-windows.sh
tests/packages/packages_test.sh dist

# The same suite built with the sanitizers, then the fuzz targets and the
# static analysis.
scripts/run-sanitized-tests.sh
scripts/fuzz.sh
scripts/lint.sh
