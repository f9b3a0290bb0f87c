#!/bin/sh
# The example consumer built against an installed tree with find_package, then run on a photo
# with a known position: the installed headers, libmeridel-records and the CMake package must
# serve a program outside the build.
# The consumer is compiled with the build's compiler and flags, so that a sanitizer build's
# libraries find their runtime in it.
# usage: consumer_case.sh PREFIX CONSUMER_SOURCE WORK_DIR PHOTO LIBDIR CXX CXX_FLAGS LINKER_FLAGS
set -u
prefix=$1 source=$2 work=$3 photo=$4 libdir=$5 cxx=$6 cxx_flags=$7 linker_flags=$8
rm -rf "$work"
cmake -S "$source" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$linker_flags" \
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$work.log" 2>&1 &&
    cmake --build "$work" >>"$work.log" 2>&1 || {
    cat "$work.log" >&2
    echo "FAIL: the consumer does not build against $prefix" >&2
    exit 1
}
out=$(LD_LIBRARY_PATH="$libdir" "$work/meridel-consumer" "$photo") || {
    echo "FAIL: the consumer exited $? on $photo" >&2
    exit 1
}
echo "$out" | sed -n '1,5p'
# The block is read through the installed decoders: the position and altitude of the photo.
for line in "latitude: 48.858370 N" "longitude: 2.294481 E" "altitude: 35.50 m above sea level"; do
    echo "$out" | grep -qxF "$line" || {
        echo "FAIL: the consumer did not print '$line'" >&2
        exit 1
    }
done
# It loaded the installed libraries, not the build tree's.
LD_LIBRARY_PATH="$libdir" ldd "$work/meridel-consumer" | grep -q "libmeridel-records.so.1 => $libdir/" || {
    echo "FAIL: the consumer did not load $libdir/libmeridel-records.so.1" >&2
    exit 1
}
echo "ok: the consumer reads the GPS block through the installed record decoders"
