#!/usr/bin/env bash
# Builds the fuzz targets and runs each from the committed seeds. Fails on any crash, leak or
# sanitizer report.
#   bash tools/run-fuzz.sh --fixed   the test command's stage: each target with -seed=1 and the
#                                    number of runs fuzz/runs.txt gives it, from a fresh working
#                                    corpus, so two runs of one commit do the same work
#   bash tools/run-fuzz.sh [SECONDS] each target for SECONDS (default 20), keeping its working
#                                    corpus in build/fuzz/corpus between runs; for a long search:
#                                    bash tools/run-fuzz.sh 3600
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
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
# Every target has a seed folder fuzz/corpus/NAME and may have its own dictionary fuzz/NAME.dict.
for seeds in fuzz/corpus/*/; do
    target=$(basename "$seeds")
    dict=fuzz/query_paths.dict
    [ -f "fuzz/$target.dict" ] && dict="fuzz/$target.dict"
    if [ "$mode" = fixed ]; then
        runs=$(awk -v t="$target" '$1 == t { print $2 }' fuzz/runs.txt)
        if [ -z "$runs" ]; then
            echo "${target}_fuzzer: no line in fuzz/runs.txt" >&2
            exit 1
        fi
        work=build/fuzz/fixed
        rm -rf "${work:?}/$target"
        budget=(-seed=1 -runs="$runs")
        echo "== ${target}_fuzzer, ${runs} runs"
    else
        work=build/fuzz/corpus
        budget=(-max_total_time="$seconds")
        echo "== ${target}_fuzzer, ${seconds}s"
    fi
    mkdir -p "$work/$target"
    log="$work/$target.log"
    if ! "./build/fuzz/fuzz/${target}_fuzzer" "${budget[@]}" -max_len=65536 \
            -dict="$dict" -print_final_stats=1 -close_fd_mask=1 \
            "$work/$target" "fuzz/corpus/$target" > "$log" 2>&1; then
        tail -n 60 "$log"
        echo "${target}_fuzzer failed" >&2
        exit 1
    fi
    grep -E '^#[0-9]+.*DONE' "$log" | tail -n 1
done
