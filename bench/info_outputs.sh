#!/usr/bin/env bash
# Records every output of `info` (text, --json, --csv, the Python module's info) over the
# corpora and the examples into one folder, so that a change meant to be only faster can be
# compared byte for byte with the outputs before it:
#   bench/info_outputs.sh BUILD_DIR OUT_DIR        then   diff -r BEFORE AFTER
set -eu
build=$(cd "${1:?usage: info_outputs.sh BUILD_DIR OUT_DIR}" && pwd)
out="${2:?usage: info_outputs.sh BUILD_DIR OUT_DIR}"
here=$(cd "$(dirname "$0")/.." && pwd)
tool="$build/tools/meridel"
mkdir -p "$out"
out=$(cd "$out" && pwd)
for set in corpus corpus-formats examples; do
    case $set in
        examples) dir="$here/examples/files" ;;
        *) dir="$here/../shared/$set" ;;
    esac
    files=()
    for f in "$dir"/*; do
        case "$f" in *.md | *.tsv | *.txt) continue ;; esac
        [ -f "$f" ] && files+=("$f")
    done
    # Relative names: the outputs do not depend on where the tree is.
    (cd "$dir" && names=("${files[@]##*/}") &&
        { "$tool" info "${names[@]}" >"$out/$set.txt" 2>&1 || true; } &&
        { "$tool" info --json "${names[@]}" >"$out/$set.json" 2>&1 || true; } &&
        { "$tool" info --csv "${names[@]}" >"$out/$set.csv" 2>&1 || true; } &&
        PYTHONPATH="$build/python" /usr/bin/python3 -c '
import json, sys, meridel
for n in sys.argv[1:]:
    try:
        print(json.dumps(meridel.info(n), sort_keys=True))
    except Exception as e:
        print(n, type(e).__name__, e)
' "${names[@]}" >"$out/$set.python" 2>&1 || true)
done
# The closing summary tells the run's time: not an output of the files.
sed -i -E 's/ in [0-9.]+ s$/ in T s/' "$out"/*.txt "$out"/*.json "$out"/*.csv
