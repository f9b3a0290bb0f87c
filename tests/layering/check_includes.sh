#!/bin/sh
# The include rules of the tree, written once in the tables below, and a check of every quoted
# #include of src/, include/, host/, files/, tools/, python/, tests/, fuzz/ and bench/ against
# them. An include that crosses a room's wall into its private headers, reaches a public folder
# the room may not use, climbs with "..", or resolves nowhere is reported, and the check fails.
# Usage: check_includes.sh SOURCE_DIR (the folder that holds src/).
set -u
root="$1"
status=0

# Public include folders: the first path component of an include, and the folder it lives in.
publics='
meridel          include
meridel_host     host/include
meridel_files    files/include
meridel_report   tools/report/include
meridel_track    tools/track/include
meridel_organize tools/organize/include
'

# Rooms. ROOM: its folder. OWN: the folders its own targets put on the include path (a file may
# also include a header of its own folder); everything under them is private to the room. USES:
# the public folders it may include. Dependencies run downwards: the policy library (src/ and its
# public headers) at the bottom, then the reference host, the file hosts, the report library, the
# tool and the Python module.
rooms='
include            include                               meridel
src                src                                   meridel
host               host/src                              meridel meridel_host
files              files                                 meridel meridel_host meridel_files
tools/report       tools/report/src                      meridel meridel_host meridel_files meridel_report meridel_track
tools/track        tools/track/src                       meridel_track
tools/organize     tools/organize/src                    meridel_organize meridel_track
tools/meridel      tools/meridel                         meridel meridel_host meridel_files meridel_report meridel_track meridel_organize
tools/format-table tools/format-table                    meridel meridel_host meridel_files
python             python/src                            meridel meridel_host meridel_files meridel_report
'

# Tests, fuzz targets and benchmarks. A folder or file of tests/, fuzz/ or bench/ named here is
# a white-box test of the ROOM beside it: it may include what that room's own files may (its
# private headers). Every other file there includes public headers only, besides the headers of
# the test folders (tests/support/..., fuzz/..., bench/...); a test header in a white-box folder
# is the room's too.
test_rooms='
tests/com                      src
tests/value                    src
tests/policy                   src
tests/tables                   src
tests/rules                    src
tests/migrate                  src
tests/records                  src
tests/support/src              src
tests/files                    files
fuzz/decode_fuzzer.cpp         src
fuzz/encode_remove_fuzzer.cpp  src
fuzz/migrate_fuzzer.cpp        src
fuzz/variant_fuzzer.cpp        src
fuzz/text_fuzzer.cpp           src
fuzz/seed_maker.cpp            src
fuzz/files                     files
fuzz/serve_request_fuzzer.cpp  tools/meridel
bench/policy_bench.cpp         src
bench/migrate_bench.cpp        src
bench/call_recorder.cpp        src
bench/call_recorder.h          src
bench/files_bench.cpp          files
bench/info_bench.cpp           files
'
# The folders whose headers tests include by a path below them ("support/builders.h").
test_roots='tests fuzz bench'

# Headers the build generates (in the build tree), and the rooms that may include them.
generated='
meridel_version.h  tools/meridel python
'

report() {
    echo "$1: $2" >&2
    status=1
}

# The quoted includes of a file.
includes_of() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

# Reports an include of FILE that climbs out of its folder with ".."; true when it does.
climbs() {
    case "$2" in
        ../* | */../* | */..)
            report "$1" "\"$2\" climbs out of its folder"
            return 0
            ;;
    esac
    return 1
}

public_names=" $(echo "$publics" | awk 'NF { printf "%s ", $1 }')"
public_dirs=" $(echo "$publics" | awk 'NF { printf "%s ", $2 }')"

# Whether a path of the tree lies in a public include folder.
in_public_dir() {
    for d in $public_dirs; do
        case "$1" in "$d"/*) return 0 ;; esac
    done
    return 1
}

# The room whose own folders hold the header, or nothing.
owner_of() {
    echo "$rooms" | while read -r room own _; do
        [ -n "$room" ] || continue
        if [ -f "$root/$own/$1" ]; then
            echo "$room"
            break
        fi
    done
}

check_room() {
    room="$1" own="$2" uses="$3"
    [ -d "$root/$room" ] || return 0
    # Files of a nested room (tools/report inside tools) belong to it, not to the outer one.
    for file in $(find "$root/$room" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) |
                  sort); do
        rel="${file#$root/}"
        dir="${file%/*}"
        # A public header includes public headers only (its own folder's are public too).
        own_dir="$root/$own"
        in_public_dir "$rel" && own_dir="$dir"
        for inc in $(includes_of "$file"); do
            climbs "$rel" "$inc" && continue
            first="${inc%%/*}"
            if [ "$first" != "$inc" ] && case "$public_names" in *" $first "*) true ;; *) false ;; esac; then
                case " $uses " in
                    *" $first "*) ;;
                    *) report "$rel" "\"$inc\": $room may not include the public folder $first/" ;;
                esac
                continue
            fi
            [ -f "$dir/$inc" ] && continue
            [ -f "$own_dir/$inc" ] && continue
            allowed=$(echo "$generated" | awk -v name="$inc" '$1 == name { $1 = ""; print }')
            if [ -n "$allowed" ]; then
                case " $allowed " in
                    *" $room "*) continue ;;
                esac
            fi
            holder=$(owner_of "$inc")
            if [ -n "$holder" ]; then
                report "$rel" "\"$inc\" is a private header of $holder"
            else
                report "$rel" "\"$inc\" resolves to no header $room may include"
            fi
        done
    done
}

echo "$rooms" | {
    while read -r room own uses; do
        [ -n "$room" ] || continue
        check_room "$room" "$own" "$uses"
    done
    exit "$status"
} || status=1

# Sets found to the room a file of tests/, fuzz/ or bench/ is a white-box test of, or "public"
# (no subshell: it runs for every include).
test_room_of() {
    found=public
    f="$1"
    set -- $test_rooms
    while [ $# -ge 2 ]; do
        case "$f" in "$1" | "$1"/*) found="$2" ;; esac
        shift 2
    done
}

# The folder a room's own files put on the include path (from the rooms table).
own_folder_of() {
    echo "$rooms" | awk -v room="$1" '$1 == room { print $2 }'
}

check_tests() {
    all_publics=$(echo "$publics" | awk 'NF { printf "%s ", $1 }')
    for top in $test_roots; do
        [ -d "$root/$top" ] || continue
        for file in $(find "$root/$top" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) |
                      sort); do
            rel="${file#$root/}"
            dir="${file%/*}"
            test_room_of "$rel"
            room="$found"
            own=""
            [ "$room" != public ] && own=$(own_folder_of "$room")
            for inc in $(includes_of "$file"); do
                climbs "$rel" "$inc" && continue
                first="${inc%%/*}"
                if [ "$first" != "$inc" ] && case " $all_publics " in *" $first "*) true ;; *) false ;; esac; then
                    continue
                fi
                # A test header: its own folder's, or one below a test root.
                header=""
                if [ -f "$dir/$inc" ]; then
                    header="${dir#$root/}/$inc"
                else
                    for t in $test_roots; do
                        if [ -f "$root/$t/$inc" ]; then
                            header="$t/$inc"
                            break
                        fi
                    done
                fi
                if [ -n "$header" ]; then
                    test_room_of "$header"
                    if [ "$found" != public ] && [ "$found" != "$room" ]; then
                        report "$rel" "\"$inc\" is a white-box test header of $found"
                    fi
                    continue
                fi
                [ -n "$own" ] && [ -f "$root/$own/$inc" ] && continue
                allowed=$(echo "$generated" | awk -v name="$inc" '$1 == name { $1 = ""; print }')
                [ -n "$allowed" ] && continue
                holder=$(owner_of "$inc")
                if [ -n "$holder" ]; then
                    report "$rel" "\"$inc\" is a private header of $holder"
                else
                    report "$rel" "\"$inc\" resolves to no header a test may include"
                fi
            done
        done
    done
}
check_tests

# Inside the policy library the layers include one way: tables -> rules -> value -> com, with the
# policy (applier and policy object) and the migration walker above them, and the record decoders
# (src/records) above everything. forbid FOLDER PATTERN WHAT: files under src/FOLDER whose names
# match PATTERN must not include any of the folders in WHAT.
forbid() {
    folder="$1" pattern="$2" what="$3"
    for file in $(find "$root/src/$folder" -type f -name "$pattern" | sort); do
        for upper in $what; do
            if grep -n "^#include \"$upper/" "$file" >/dev/null; then
                grep -n "^#include \"$upper/" "$file" | sed "s|^|${file#$root/}:|" >&2
                status=1
            fi
        done
    done
}

forbid rules '*' 'policy tables migrate records'
forbid value '*' 'policy tables migrate rules records'
# The factory in src/com/create_instance.cpp makes the policy object; no header of src/com may.
forbid com '*.h' 'policy tables migrate rules value records'
forbid tables '*' 'policy migrate records'
forbid policy '*' 'records'
forbid migrate '*' 'records'

if [ "$status" -ne 0 ]; then
    echo "layering: the includes above cross a wall of the rules in tests/layering/check_includes.sh" >&2
fi
exit "$status"
