#!/bin/sh
# The library's layers include one way: tables -> rules -> value -> com (the object model), with
# the policy (applier and policy object) and the migration walker above them. A file of a lower
# folder that includes a higher one is reported, and the check fails.
# Usage: check_includes.sh SOURCE_DIR (the folder that holds src/).
set -u
src="$1/src"
status=0

# forbid FOLDER PATTERN WHAT: files under src/FOLDER whose names match PATTERN must not include
# any of the folders in WHAT.
forbid() {
    folder="$1" pattern="$2" what="$3"
    for file in $(find "$src/$folder" -type f -name "$pattern" | sort); do
        for upper in $what; do
            if grep -n "^#include \"$upper/" "$file" >/dev/null; then
                grep -n "^#include \"$upper/" "$file" | sed "s|^|${file#$1/}:|"
                status=1
            fi
        done
    done
}

forbid rules '*' 'policy tables migrate'
forbid value '*' 'policy tables migrate rules'
# The factory in src/com/create_instance.cpp makes the policy object; no header of src/com may.
forbid com '*.h' 'policy tables migrate rules value'
forbid tables '*' 'policy migrate'

if [ "$status" -ne 0 ]; then
    echo "layering: the includes above go against the arrows tables -> rules -> value -> com" >&2
fi
exit "$status"
