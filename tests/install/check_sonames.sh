#!/bin/sh
# Checks installed shared libraries: for each NAME:VERSION:SOVERSION, libNAME.so.VERSION is a
# file whose SONAME (objdump -p) is libNAME.so.SOVERSION, libNAME.so.SOVERSION links to it and
# libNAME.so links to libNAME.so.SOVERSION.
# usage: check_sonames.sh LIBDIR NAME:VERSION:SOVERSION...
set -u
libdir=$1
shift
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
for spec in "$@"; do
    name=${spec%%:*}
    rest=${spec#*:}
    version=${rest%%:*}
    soversion=${rest#*:}
    before=$status
    file=lib$name.so.$version
    soname=lib$name.so.$soversion
    if [ ! -f "$libdir/$file" ] || [ -L "$libdir/$file" ]; then
        fail "$libdir/$file is not an installed file"
        continue
    fi
    found=$(objdump -p "$libdir/$file" | awk '$1 == "SONAME" {print $2}')
    [ "$found" = "$soname" ] || fail "$file: SONAME '$found', expected '$soname'"
    [ "$(readlink "$libdir/$soname")" = "$file" ] || fail "$soname does not link to $file"
    [ "$(readlink "$libdir/lib$name.so")" = "$soname" ] || fail "lib$name.so does not link to $soname"
    [ "$status" -eq "$before" ] && echo "ok: $file, SONAME $soname"
done
exit $status
