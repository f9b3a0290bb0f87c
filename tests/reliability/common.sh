# Shared helpers of the reliability scripts: a scratch folder removed at exit, failure reporting,
# and the checks every script makes (no temporaries left, originals as they were).
set -u
TOOL=${1:?usage: script MERIDEL_TOOL EXAMPLES_DIR [CORPUS_DIR]}
EXAMPLES=${2:?usage: script MERIDEL_TOOL EXAMPLES_DIR [CORPUS_DIR]}
CORPUS=${3:-}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/meridel-reliability.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

digest() { sha256sum "$1" | cut -d' ' -f1; }

# Temporaries of the save protocol in a folder (hidden, ".NAME.meridel-PID-N.tmp").
temporaries() { find "$1" -name '.*.meridel-*.tmp' 2>/dev/null; }

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)" >&2
        exit 1
    fi
    echo "ok"
    exit 0
}
