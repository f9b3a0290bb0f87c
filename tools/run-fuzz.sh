#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time (default 20 seconds) from the
# committed seeds. Fails on any crash, leak or sanitizer report. For a longer run:
#   bash tools/run-fuzz.sh 3600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=build/fuzz/corpus
# Every target has a seed folder fuzz/corpus/NAME and may have its own dictionary fuzz/NAME.dict.
for seeds in fuzz/corpus/*/; do
    target=$(basename "$seeds")
    dict=fuzz/query_paths.dict
    [ -f "fuzz/$target.dict" ] && dict="fuzz/$target.dict"
    mkdir -p "$work/$target"
    echo "== ${target}_fuzzer, ${seconds}s"
    log="$work/$target.log"
    if ! "./build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=65536 \
            -dict="$dict" -print_final_stats=1 -close_fd_mask=1 \
            "$work/$target" "fuzz/corpus/$target" > "$log" 2>&1; then
        tail -n 60 "$log"
        echo "${target}_fuzzer failed" >&2
        exit 1
    fi
    grep -E '^#[0-9]+.*DONE' "$log" | tail -n 1
done
