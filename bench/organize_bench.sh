#!/usr/bin/env bash
# `meridel organize --dry-run` against `meridel info` over the same files, in the same run: the
# corpus hard-linked (copied where it cannot be) into a temporary tree of about COUNT files, then
# best of REPEAT for each, with the default workers and with -j 1. Prints the times and the
# ratio organize / info (goal: at most 2).
#   bench/organize_bench.sh [CORPUS_DIR]     (COUNT=10000 REPEAT=3 MERIDEL=path to override)
set -euo pipefail
cd "$(dirname "$0")/.."
corpus="${1:-../shared/corpus}"
count="${COUNT:-10000}"
repeat="${REPEAT:-3}"
# shellcheck source=optimised_tool.sh
source bench/optimised_tool.sh
mapfile -t files < <(find "$corpus" -maxdepth 1 -type f ! -name '*.tsv' ! -name '*.md' | sort)
n=${#files[@]}
[ "$n" -gt 0 ] || { echo "no files in $corpus"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copies=$(( (count + n - 1) / n ))
for i in $(seq "$copies"); do
    mkdir -p "$tmp/tree/copy$i"
    ln "${files[@]}" "$tmp/tree/copy$i/" 2>/dev/null || cp "${files[@]}" "$tmp/tree/copy$i/"
done
total=$(find "$tmp/tree" -type f | wc -l)

# best SECONDS of REPEAT runs of a command
best() {
    local best=""
    for _ in $(seq "$repeat"); do
        local start end t
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" -eq 1 ]; then best=$t; fi
    done
    echo "$best"
}
ms() { printf '%.1f' "$(echo "$1 * 1000" | bc -l)"; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

pattern="$tmp/sorted/\${model}/%Y/%m/%Y%m%d-%H%M%S%c.%e"
echo "== organize --dry-run against info over $total files ($n corpus files x $copies), best of $repeat"
for jobs in 0 1; do
    flag=()
    label="default workers"
    if [ "$jobs" -ne 0 ]; then flag=(-j "$jobs"); label="-j $jobs"; fi
    t_info=$(best "$MERIDEL" info --json -q "${flag[@]}" "$tmp/tree")
    t_organize=$(best "$MERIDEL" organize --dry-run -q "${flag[@]}" "$tmp/tree" --to "$pattern")
    printf '%-44s %10s ms\n' "meridel info --json ($label)" "$(ms "$t_info")"
    printf '%-44s %10s ms\n' "meridel organize --dry-run ($label)" "$(ms "$t_organize")"
    echo "ratio organize / info ($label): $(ratio "$t_organize" "$t_info")   (goal: at most 2)"
done
[ -e "$tmp/sorted" ] && { echo "the dry run made the destination"; exit 1; }
exit 0
