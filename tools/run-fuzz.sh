#!/usr/bin/env bash
# Builds the fuzz targets and runs each from the committed seeds. Fails on any crash, leak or
# sanitizer report.
#   bash tools/run-fuzz.sh --fixed   the test command's stage: each target with -seed=1 and the
#                                    number of runs fuzz/runs.txt gives it, from a fresh working
#                                    corpus, so two runs of one commit do the same work
#   bash tools/run-fuzz.sh [SECONDS] each target for SECONDS (default 20), keeping its working
#                                    corpus in build/fuzz/corpus between runs; for a long search:
#                                    bash tools/run-fuzz.sh 3600
#   MERIDEL_FUZZ_JOBS   targets run at once (default 1); each is one process, its own log
#   MERIDEL_JOBS        parallel build jobs (default: the build tool's own choice)
# A finding of the long search becomes a seed under fuzz/corpus/TARGET and a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=time
seconds=20
case "${1:-}" in
    --fixed) mode=fixed ;;
    "") ;;
    *) seconds=$1 ;;
esac
parallel=${MERIDEL_FUZZ_JOBS:-1}
build_jobs=()
if [ -n "${MERIDEL_JOBS:-}" ]; then
    build_jobs=(-j "$MERIDEL_JOBS")
fi

# Every target has a seed folder fuzz/corpus/NAME and may have its own dictionary fuzz/NAME.dict.
targets=()
for seeds in fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
done
# The fuzzers and the seed maker; the tool itself is not run here (the plain clang build has it).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz "${build_jobs[@]}" --target seed_maker "${targets[@]/%/_fuzzer}"

if [ "$mode" = fixed ]; then
    work=build/fuzz/fixed
else
    work=build/fuzz/corpus
fi
mkdir -p "$work"

# One target, its output in $work/TARGET.log; the last line of its statistics on success.
run_target() {
    local target=$1 dict=fuzz/query_paths.dict budget runs
    [ -f "fuzz/$target.dict" ] && dict="fuzz/$target.dict"
    if [ "$mode" = fixed ]; then
        runs=$(awk -v t="$target" '$1 == t { print $2 }' fuzz/runs.txt)
        if [ -z "$runs" ]; then
            echo "${target}_fuzzer: no line in fuzz/runs.txt" >"$work/$target.log"
            return 1
        fi
        rm -rf "${work:?}/$target"
        budget=(-seed=1 -runs="$runs")
    else
        budget=(-max_total_time="$seconds")
    fi
    mkdir -p "$work/$target"
    "./build/fuzz/fuzz/${target}_fuzzer" "${budget[@]}" -max_len=65536 \
        -dict="$dict" -print_final_stats=1 -close_fd_mask=1 \
        "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1 </dev/null
}

# Up to $parallel targets at once, each in its own process group so that a failure stops the
# others; a target's line is printed when it ends.
set -m
declare -A running=()
stop_running() {
    for other in "${!running[@]}"; do
        kill -- "-$other" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap stop_running EXIT
finish() {
    local pid rc=0 target
    wait -n -p pid "${!running[@]}" || rc=$?
    target=${running[$pid]}
    unset "running[$pid]"
    if [ "$rc" -ne 0 ]; then
        stop_running
        running=()
        tail -n 60 "$work/$target.log"
        echo "${target}_fuzzer failed" >&2
        exit 1
    fi
    echo "== ${target}_fuzzer: $(grep -E '^#[0-9]+.*DONE' "$work/$target.log" | tail -n 1)"
}
for target in "${targets[@]}"; do
    while [ "${#running[@]}" -ge "$parallel" ]; do
        finish
    done
    run_target "$target" &
    running[$!]=$target
done
while [ "${#running[@]}" -gt 0 ]; do
    finish
done
echo "fuzz: ${#targets[@]} targets passed"
