# The start the oracle scripts share: their arguments (MERIDEL SAMPLES_DIR [CORPUS_DIR]) as
# $tool, $samples and $corpus; exit 77 when an oracle of $oracles is not installed; a scratch
# folder $work removed on exit; then case_support.sh. Source it after setting oracles=(...).
tool="$1"
samples="$2"
corpus="${3:-}"
for oracle in "${oracles[@]}"; do
    command -v "$oracle" >/dev/null || { echo "SKIP: $oracle is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=case_support.sh
source "$(dirname "${BASH_SOURCE[0]}")/case_support.sh"
