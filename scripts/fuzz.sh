#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz and runs each one, all at once,
# for a bounded time (FUZZ_SECONDS, 60 by default) from the seed corpus in
# fuzz/corpus/. A crash, a broken invariant, a leak or a hang fails the run;
# the input that caused it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
targets=(text_reader conversion preview audio_header)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTINDREL2_FUZZ=ON -DTINDREL2_BUILD_TESTS=OFF
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# shellcheck source=sanitizer-env.sh
. scripts/sanitizer-env.sh
sanitizer_env build-fuzz/bin/fuzz_text_reader -runs=0
# The conversion target works on files; in memory it runs twice as often.
# A target stopped by a finding leaves its files behind, so they go in a
# folder of this run's own.
base=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    base=/dev/shm
fi
TMPDIR=$(mktemp -d "$base/tindrel2-fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
leaks=1
[[ $ASAN_OPTIONS == *detect_leaks=0* ]] && leaks=0

declare -A pids
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t" "build-fuzz/artifacts/$t"
    # The first folder gathers what the run finds; the seeds stay as they are.
    build-fuzz/bin/"fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=16384 -detect_leaks="$leaks" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$t/" \
        "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"build-fuzz/fuzz_$t.log" 2>&1 &
    pids[$t]=$!
done

failed=()
for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then
        echo "fuzz_$t: $(grep -E '^Done [0-9]+ runs' "build-fuzz/fuzz_$t.log" || echo done), no finding"
    else
        echo "fuzz_$t FAILED; its log, build-fuzz/fuzz_$t.log, ends:"
        tail -n 40 "build-fuzz/fuzz_$t.log"
        failed+=("$t")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Findings kept in build-fuzz/artifacts/; replay one with build-fuzz/bin/fuzz_<target> <file>."
    exit 1
fi
