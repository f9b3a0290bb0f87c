#!/usr/bin/env bash
# Rebuilds the committed fuzz seed corpora of the policy targets from the example fixtures (minimised by coverage) and
# the dictionary of query-path tokens from the library's sources.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
raw=$(mktemp -d)
trap 'rm -rf "$raw"' EXIT
./build/fuzz/fuzz/seed_maker examples "$raw"
# Only the policy targets' seeds are made here; the file layers' seeds come from the sample
# scripts (tools/make-*.sh) and stay.
for target in decode encode_remove migrate variant text; do
    rm -rf "fuzz/corpus/$target"
    mkdir -p "fuzz/corpus/$target"
    "./build/fuzz/fuzz/${target}_fuzzer" -merge=1 -max_len=65536 "fuzz/corpus/$target" \
        "$raw/$target" >/dev/null 2>&1
done
# Query-path literals of the lists and callbacks, and their components.
grep -rhoE 'u"[^"]+"' src/tables/lists src/rules src/migrate | sed -E 's/^u"(.*)"$/\1/' \
    | grep -E '^(@|/|\$|<|\{)' | sort -u > "$raw/paths"
{
    sed -E 's/\\/\\\\/g; s/"/\\"/g; s/.*/"&"/' "$raw/paths"
    tr '/' '\n' < "$raw/paths" | grep -v '^$' | sort -u | sed -E 's/\\/\\\\/g; s/"/\\"/g; s/.*/"&"/'
} | sort -u > fuzz/query_paths.dict
echo "corpus: $(find fuzz/corpus -type f | wc -l) seeds; dictionary: $(wc -l < fuzz/query_paths.dict) tokens"
