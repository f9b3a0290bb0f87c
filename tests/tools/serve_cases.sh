#!/usr/bin/env bash
# meridel serve over copies of the corpus: mixed requests checked against the tool's --json
# lines, a worker killed from outside, deadlines, crashes, the memory cap, --ordered, SIGTERM.
#   serve_cases.sh MERIDEL CORPUS_DIR [--no-memory-cap]
# MERIDEL_SERVE_REQUESTS sets the number of mixed requests (default 1500; 10000 for the long run).
set -u
tool="$1"
corpus="$2"
shift 2
if ! ls "$corpus"/*.jpg >/dev/null 2>&1; then
    echo "skipped: no corpus at $corpus"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/hang"
for f in "$corpus"/*; do
    case "$f" in *.md | *.tsv | *.txt) continue ;; esac
    cp "$f" "$work/in/"
done
chmod -R u+w "$work/in"
exec /usr/bin/python3 "$(dirname "$0")/serve_check.py" "$tool" "$work" "$@"
