#!/usr/bin/env bash
# Builds and runs every test twice, in a normal build and under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the concurrency test and the tool's parallel batches under
# ThreadSanitizer, every fuzz target for a fixed number of runs, and the build, install and Debian
# packages as an integrator uses them (tools/check-package.sh).
#   MERIDEL_JOBS   parallel build jobs (default: the build tool's own choice)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh tests
started=$SECONDS
stage_started=$SECONDS
# One line per finished stage: its time and the time since the start.
stage_time() {
    echo "time: $1 $((SECONDS - stage_started))s (total $((SECONDS - started))s)"
    stage_started=$SECONDS
}
jobs=()
if [ -n "${MERIDEL_JOBS:-}" ]; then
    jobs=(-j "$MERIDEL_JOBS")
fi

for preset in default sanitize; do
    echo "== ${preset}"
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}" "${jobs[@]}"
    stage_time "${preset}-build"
    ctest --preset "${preset}"
    stage_time "${preset}-ctest"
done

# Many threads on one factory and one policy object, under ThreadSanitizer.
echo "== tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target stress_tests meridel_tool "${jobs[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/stress/tsan.supp"
./build/tsan/tests/stress_tests
# The tool's parallel batches (info, set and strip with -j 8 against -j 1): the file hosts and the
# tool under ThreadSanitizer, not just the library. One copy of the samples and the corpus.
PARTS=parallel PARALLEL_COPIES=1 python3 tests/reliability/batches.py ./build/tsan/tools/meridel \
    examples ../shared/corpus
unset TSAN_OPTIONS
stage_time tsan

# Every fuzz target from the committed seeds (clang, libFuzzer): a fixed seed and number of
# runs, so that the stage does the same work on every run of a commit. MERIDEL_FUZZ_SECONDS
# runs each target for that long instead.
echo "== fuzz"
if [ -n "${MERIDEL_FUZZ_SECONDS:-}" ]; then
    bash tools/run-fuzz.sh "$MERIDEL_FUZZ_SECONDS"
else
    bash tools/run-fuzz.sh --fixed
fi
stage_time fuzz

# Plain RelWithDebInfo builds with GCC and clang and their tests, the install, the example
# consumer against it and against the unpacked Debian packages.
echo "== package"
package_log=$(mktemp)
trap 'rm -f "$package_log"' EXIT
bash tools/check-package.sh | tee "$package_log"
stage_time package
package_checks=$(sed -n 's/^package: \([0-9]*\) passed.*/\1/p' "$package_log")

# One closing line over everything that ran: both ctest runs, the concurrency test and the
# parallel batches under ThreadSanitizer, every fuzz target and the package checks (each stops
# at the first failure).
tests=$(ctest --preset default -N | sed -n 's/^Total Tests: //p')
targets=$(ls -d fuzz/corpus/*/ | wc -l)
echo "time: $((SECONDS - started))s"
echo "summary: $((2 * tests + 2 + targets + package_checks)) passed, 0 failed"
