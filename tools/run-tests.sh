#!/usr/bin/env bash
# Builds and runs every test twice, in a normal build and under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the concurrency test under ThreadSanitizer and every fuzz
# target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in default sanitize; do
    echo "== ${preset}"
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}"
    ctest --preset "${preset}"
done

# Many threads on one factory and one policy object, under ThreadSanitizer.
echo "== tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target stress_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/stress/tsan.supp" \
    ./build/tsan/tests/stress_tests

# Every fuzz target for a bounded time from the committed seeds (clang, libFuzzer).
echo "== fuzz"
bash tools/run-fuzz.sh "${MERIDEL_FUZZ_SECONDS:-20}"

# One closing line over everything that ran: both ctest runs, the concurrency test under
# ThreadSanitizer and every fuzz target (the script stops at the first failure).
tests=$(ctest --preset default -N | sed -n 's/^Total Tests: //p')
targets=$(ls -d fuzz/corpus/*/ | wc -l)
echo "summary: $((2 * tests + 1 + targets)) passed, 0 failed"
