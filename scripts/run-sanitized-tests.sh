#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan and runs the whole test suite there.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDREL2_SANITIZE=ON
cmake --build build-asan -j "$jobs"
# shellcheck source=sanitizer-env.sh
. scripts/sanitizer-env.sh
sanitizer_env build-asan/bin/tindrel2-convert --version
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300
