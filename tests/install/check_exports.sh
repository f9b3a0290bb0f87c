#!/bin/sh
# The dynamic symbols a shared library defines, demangled, must each start with one of the given
# prefixes: libmeridel-records exports its decoders' namespaces and nothing of the policy it
# carries inside it (no CreateObject beside libmeridel's).
# usage: check_exports.sh LIBRARY PREFIX...
set -u
library=$1
shift
defined=$(nm -D -C --defined-only "$library" | awk '$2 ~ /^[TDBRVWiu]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }') || exit 1
[ -n "$defined" ] || {
    echo "FAIL: $library defines no symbols" >&2
    exit 1
}
others=$(echo "$defined" | while read -r symbol; do
    matched=0
    for prefix in "$@"; do
        case "$symbol" in "$prefix"*) matched=1 ;; esac
    done
    [ "$matched" -eq 1 ] || echo "$symbol"
done)
if [ -n "$others" ]; then
    echo "FAIL: $library exports more than $*:" >&2
    echo "$others" >&2
    exit 1
fi
echo "ok: $library exports $(echo "$defined" | wc -l) symbols, all under $*"
