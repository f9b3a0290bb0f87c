#!/usr/bin/env bash
# Builds and runs every test twice, in a normal build and under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the concurrency test and the tool's parallel batches under
# ThreadSanitizer, every fuzz target for a fixed number of runs, and the build, install and Debian
# packages as an integrator uses them (tools/check-package.sh).
# The five stages are independent and run at once, each with its share of the processors and its
# own log in build/test-logs/; a stage prints one line when it passes, and its log when it fails
# (the others are then stopped and the command fails).
#   MERIDEL_JOBS   the processors the stages share (default: every processor)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh tests
started=$SECONDS
cores=${MERIDEL_JOBS:-$(nproc)}
share() { # share N: a N-th of the processors, at least one
    local n=$((cores / $1))
    echo $((n > 0 ? n : 1))
}
# The builds overlap, so together they get more jobs than processors, in proportion to their
# work: the sanitizer build (the slowest to compile, and the longest tests after it) half, the
# default and the two plain builds a third each, the fuzz and ThreadSanitizer builds (part of the
# tree) a seventh. Each ctest run gets half, as most tests wait on a child process.
sanitize_jobs=$(share 2)
build_jobs=$(share 3)
small_jobs=$(share 7)
test_jobs=$(share 2)
fuzz_jobs=$(share 4)
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"

# Each stage's last line is its summary; "time:" lines inside it time its steps.
stage_timer=0
step_time() {
    echo "time: $1 $((SECONDS - stage_timer))s"
    stage_timer=$SECONDS
}

preset_stage() { # preset_stage PRESET BUILD_JOBS
    local preset=$1
    stage_timer=$SECONDS
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$2"
    step_time "${preset}-build"
    ctest --preset "$preset" -j "$test_jobs"
    step_time "${preset}-ctest"
    echo "$(ctest --preset "$preset" -N | sed -n 's/^Total Tests: //p') tests passed" \
        >"$logs/$preset.count"
    grep -E '^[0-9]+% tests passed' "$logs/$preset.log" | tail -n 1
}

# Many threads on one factory and one policy object, under ThreadSanitizer; then the tool's
# parallel batches (info, set and strip with -j 8 against -j 1): the file hosts and the tool
# under ThreadSanitizer, not just the library. One copy of the samples and the corpus.
tsan_stage() {
    stage_timer=$SECONDS
    cmake --preset tsan >/dev/null
    cmake --build --preset tsan --target stress_tests meridel_tool -j "$small_jobs"
    step_time tsan-build
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/stress/tsan.supp"
    ./build/tsan/tests/stress_tests
    PARTS=parallel PARALLEL_COPIES=1 python3 tests/reliability/batches.py ./build/tsan/tools/meridel \
        examples ../shared/corpus
    step_time tsan-run
    echo "stress test and parallel batches passed"
}

# Every fuzz target from the committed seeds (clang, libFuzzer): a fixed seed and number of
# runs, so that the stage does the same work on every run of a commit. MERIDEL_FUZZ_SECONDS
# runs each target for that long instead.
fuzz_stage() {
    stage_timer=$SECONDS
    if [ -n "${MERIDEL_FUZZ_SECONDS:-}" ]; then
        MERIDEL_JOBS=$small_jobs MERIDEL_FUZZ_JOBS=$fuzz_jobs bash tools/run-fuzz.sh "$MERIDEL_FUZZ_SECONDS"
    else
        MERIDEL_JOBS=$small_jobs MERIDEL_FUZZ_JOBS=$fuzz_jobs bash tools/run-fuzz.sh --fixed
    fi
    step_time fuzz
    grep '^fuzz: ' "$logs/fuzz.log" | tail -n 1
}

# Plain RelWithDebInfo builds with GCC and clang and their tests, the install, the example
# consumer against it and against the unpacked Debian packages.
package_stage() {
    stage_timer=$SECONDS
    MERIDEL_JOBS=$build_jobs MERIDEL_TEST_JOBS=$test_jobs bash tools/check-package.sh
    step_time package
    tail -n 2 "$logs/package.log" | grep '^package: '
}

# The stages, each in its own process group (so that a failure stops all of a stage's processes)
# with its output in its log.
set -m
declare -A running=() began=()
stop_all() {
    for pid in "${!running[@]}"; do
        kill -- "-$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap stop_all EXIT
start() {
    local name=$1
    shift
    "$@" </dev/null >"$logs/$name.log" 2>&1 &
    running[$!]=$name
    began[$name]=$SECONDS
    echo "== ${name}: started (log $logs/$name.log)"
}
start sanitize preset_stage sanitize "$sanitize_jobs"
start default preset_stage default "$build_jobs"
start package package_stage
start fuzz fuzz_stage
start tsan tsan_stage

while [ "${#running[@]}" -gt 0 ]; do
    rc=0
    wait -n -p pid "${!running[@]}" || rc=$?
    name=${running[$pid]}
    unset "running[$pid]"
    log=$logs/$name.log
    took=$((SECONDS - ${began[$name]}))
    if [ "$rc" -ne 0 ]; then
        stop_all
        running=()
        echo "---- last lines of $log"
        tail -n 150 "$log"
        echo "FAIL: ${name} (status $rc after ${took}s; the whole log is $log)" >&2
        exit 1
    fi
    times=$(sed -n 's/^time: //p' "$log" | paste -sd ' ')
    echo "== ${name}: ok in ${took}s (${times}): $(tail -n 1 "$log")"
done
trap - EXIT

# One closing line over everything that ran: both ctest runs, the concurrency test and the
# parallel batches under ThreadSanitizer, every fuzz target and the package checks (each stops
# at the first failure).
default_tests=$(sed -n 's/ tests passed$//p' "$logs/default.count")
sanitize_tests=$(sed -n 's/ tests passed$//p' "$logs/sanitize.count")
package_checks=$(sed -n 's/^package: \([0-9]*\) passed.*/\1/p' "$logs/package.log" | tail -n 1)
targets=$(ls -d fuzz/corpus/*/ | wc -l)
# The processor time of every stage: beside the wall time, what a quiet machine needs at least.
times >"$logs/times"
cpu=$(sed -n 2p "$logs/times" | awk '{
    total = 0
    for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
    printf "%d", total }')
echo "time: $((SECONDS - started))s (processor time of the stages ${cpu}s, $((cpu / cores))s on each of $cores processors)"
echo "summary: $((default_tests + sanitize_tests + 2 + targets + package_checks)) passed, 0 failed"
