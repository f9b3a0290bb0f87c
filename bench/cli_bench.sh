#!/usr/bin/env bash
# The meridel tool against its peers, measured in the same run on the same files:
#   1. `meridel info --json` over every corpus file in one process, against `exiftool -j -n`
#      over the same files in one process and `exiv2 -pa` run once per file; best of REPEAT.
#   2. Where meridel's time goes (--profile: reading and the host's load, the policy's
#      operations, records and JSON).
#   3. `-j` scaling: the corpus copied COPIES times into a temporary folder, 1 worker against 8.
#   4. `set --in-place -j 1` against `set -o FOLDER -j 1`: what the edit lock and the kept
#      identity add to an edit.
# Prints the figures and the ratios.
#   bench/cli_bench.sh [CORPUS_DIR]     (REPEAT=5 COPIES=40 MERIDEL=path to override)
set -euo pipefail
cd "$(dirname "$0")/.."
corpus="${1:-../shared/corpus}"
repeat="${REPEAT:-5}"
copies="${COPIES:-40}"
# shellcheck source=optimised_tool.sh
source bench/optimised_tool.sh
for peer in exiftool exiv2; do
    command -v "$peer" >/dev/null || { echo "$peer is not installed"; exit 1; }
done
mapfile -t files < <(find "$corpus" -maxdepth 1 -type f ! -name '*.tsv' ! -name '*.md' | sort)
n=${#files[@]}
[ "$n" -gt 0 ] || { echo "no files in $corpus"; exit 1; }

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
exiv2_each() {
    for f in "${files[@]}"; do exiv2 -pa "$f" >/dev/null 2>&1 || true; done
}
ms() { printf '%.1f' "$(echo "$1 * 1000" | bc -l)"; }
ratio() { printf '%.1f' "$(echo "$1 / $2" | bc -l)"; }

echo "== info over $n corpus files ($corpus), best of $repeat"
t_one=$(best "$MERIDEL" info --json -q -j 1 "${files[@]}")
t_all=$(best "$MERIDEL" info --json -q "${files[@]}")
t_exiftool=$(best exiftool -j -n "${files[@]}")
t_exiv2=$(best exiv2_each)
printf '%-44s %10s ms  %8s ms/file\n' "meridel info --json -j 1 (one process)" "$(ms "$t_one")" \
    "$(ms "$(echo "$t_one / $n" | bc -l)")"
printf '%-44s %10s ms\n' "meridel info --json (all cores)" "$(ms "$t_all")"
printf '%-44s %10s ms  %8s ms/file\n' "exiftool -j -n (one process)" "$(ms "$t_exiftool")" \
    "$(ms "$(echo "$t_exiftool / $n" | bc -l)")"
printf '%-44s %10s ms  %8s ms/file\n' "exiv2 -pa (a process per file)" "$(ms "$t_exiv2")" \
    "$(ms "$(echo "$t_exiv2 / $n" | bc -l)")"
echo "ratio exiftool / meridel -j 1:  $(ratio "$t_exiftool" "$t_one")   (goal: at least 20)"
echo "ratio exiftool / meridel (all cores, the default):  $(ratio "$t_exiftool" "$t_all")"
echo "ratio exiv2 / meridel -j 1, per file: $(ratio "$t_exiv2" "$t_one")   (goal: at least 1; exiv2's figure includes starting its process)"

echo
echo "== where meridel's time goes (one worker)"
"$MERIDEL" info --json -j 1 --profile "${files[@]}" 2>&1 >/dev/null | grep profile

echo
echo "== -j scaling over the corpus copied $copies times"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for i in $(seq "$copies"); do
    mkdir -p "$tmp/copy$i"
    cp "${files[@]}" "$tmp/copy$i/"
done
total=$(find "$tmp" -type f | wc -l)
t_j1=$(best "$MERIDEL" info --json -q -j 1 "$tmp")
t_j8=$(best "$MERIDEL" info --json -q -j 8 "$tmp")
printf '%-44s %10s ms  %8.0f files/s\n' "meridel info --json -j 1 ($total files)" "$(ms "$t_j1")" \
    "$(echo "$total / $t_j1" | bc -l)"
printf '%-44s %10s ms  %8.0f files/s\n' "meridel info --json -j 8 ($total files)" "$(ms "$t_j8")" \
    "$(echo "$total / $t_j8" | bc -l)"
echo "ratio -j 1 / -j 8: $(ratio "$t_j1" "$t_j8")   (goal: at least 6; $(nproc) cores here)"
# What the machine itself allows: eight separate one-worker processes, each over an eighth of
# the copies, started together.
eight_apart() {
    for k in $(seq 0 7); do
        local part=()
        for i in $(seq "$((k + 1))" 8 "$copies"); do part+=("$tmp/copy$i"); done
        [ "${#part[@]}" -gt 0 ] && "$MERIDEL" info --json -q -j 1 "${part[@]}" >/dev/null &
    done
    wait
}
t_apart=$(best eight_apart)
printf '%-44s %10s ms\n' "8 separate meridel -j 1 processes" "$(ms "$t_apart")"
echo "ratio -j 1 / 8 separate processes: $(ratio "$t_j1" "$t_apart")   (the machine's own ceiling for -j 8)"
# GNU time's figure is the largest of the process and its workers, each on its own.
peak=$( { /usr/bin/time -f '%M' "$MERIDEL" info --json -q -j 8 "$tmp" >/dev/null || true; } 2>&1 | tail -n 1)
echo "peak resident memory of one process, -j 8 over $total files: $((peak / 1024)) MiB"

echo
echo "== set -j 1 over the corpus: in place (edit lock, owner and attributes kept) against -o"
# Both write every file each run (the rating alternates); the in-place run's extra is the lock,
# the identity copy and the rename over the original (goal for the lock: at most 5 %).
mkdir -p "$tmp/set" "$tmp/set-out"
cp "${files[@]}" "$tmp/set/"
chmod u+w "$tmp/set"/*  # a write-protected file is refused in place
rating=1
set_in_place() {
    rating=$((3 - rating))
    "$MERIDEL" set -q -j 1 --rating "$rating" --in-place "$tmp/set" >/dev/null 2>&1 || true
}
set_to_folder() {
    rating=$((3 - rating))
    "$MERIDEL" set -q -j 1 --rating "$rating" --overwrite -o "$tmp/set-out" "$tmp/set" \
        >/dev/null 2>&1 || true
}
t_out=$(best set_to_folder)
t_in=$(best set_in_place)
printf '%-44s %10s ms\n' "meridel set -j 1 -o FOLDER ($n files)" "$(ms "$t_out")"
printf '%-44s %10s ms\n' "meridel set -j 1 --in-place ($n files)" "$(ms "$t_in")"
echo "in place / -o: $(printf '%.3f' "$(echo "$t_in / $t_out" | bc -l)")   (goal: at most 1.05)"
