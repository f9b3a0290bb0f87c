#!/bin/sh
# The include check fails on includes that cross a wall: a copy of the tree passes, then the
# same copy with a table of planted includes must fail and name every one of them.
# Usage: planted_include_test.sh SOURCE_DIR
set -u
root="$1"
check="$root/tests/layering/check_includes.sh"
copy=$(mktemp -d) || exit 1
trap 'rm -rf "$copy"' EXIT
for d in include src host files tools python tests fuzz bench; do
    cp -R "$root/$d" "$copy/" || exit 1
done

if ! sh "$check" "$copy" >/dev/null 2>"$copy/clean.log"; then
    echo "the unchanged copy fails the check:" >&2
    cat "$copy/clean.log" >&2
    exit 1
fi

# FILE|INCLUDE|WHAT THE CHECK MUST SAY
plants='tools/report/src/info.cpp|rules/common/record_bytes.h|is a private header of src
python/src/record.cpp|tables/dispatch_table.h|is a private header of src
tools/meridel/batch.cpp|common/temp_output.h|is a private header of files
files/common/save.cpp|meridel_report/report.h|files may not include the public folder meridel_report/
include/meridel/types.h|com/com_ptr.h|is a private header of src
files/include/meridel_files/formats.h|jpeg/jpeg_file.h|is a private header of files
host/src/alias_table.cpp|still/still_file.h|is a private header of files
tools/meridel/main.cpp|../../src/policy/applier.h|climbs out of its folder
tests/host/utf_test.cpp|policy/applier.h|is a private header of src
tests/tools/strip_test.cpp|jpeg/jpeg_file.h|is a private header of files
tests/host/xmp_test.cpp|support/src/values.h|is a white-box test header of src
tests/files/jpeg/md5_test.cpp|tables/dispatch_table.h|is a private header of src
fuzz/files/png_chunks_fuzzer.cpp|value/variant.h|is a private header of src
bench/heif_bench.cpp|../files/heif/heif_writer.h|climbs out of its folder'

echo "$plants" | while IFS='|' read -r file inc _; do
    printf '#include "%s"\n' "$inc" >>"$copy/$file"
done
if sh "$check" "$copy" >"$copy/planted.log" 2>&1; then
    echo "the check passes a tree with planted private includes" >&2
    exit 1
fi
failed=0
echo "$plants" | {
    while IFS='|' read -r file inc says; do
        if ! grep -F "$file: \"$inc\"" "$copy/planted.log" | grep -qF "$says"; then
            echo "not reported: $file including \"$inc\" ($says)" >&2
            failed=1
        fi
    done
    exit "$failed"
} || {
    cat "$copy/planted.log" >&2
    exit 1
}
echo "every planted include reported"
