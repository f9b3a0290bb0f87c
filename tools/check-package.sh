#!/usr/bin/env bash
# Builds Meridel as an integrator does and checks what it installs:
#   1. plain RelWithDebInfo builds outside the presets, with GCC and with clang (warnings as
#      errors), each with its tests;
#   2. `cmake --install` into a temporary prefix, and the example consumer built against it with
#      find_package and with pkg-config and a plain compiler line, then run;
#   3. the Debian packages (CPack), unpacked with `dpkg -x` into a temporary root (the machine's
#      own system is not touched), the unpacked tool run, and the consumer built and run against
#      the unpacked libraries.
# The clang build and its tests run beside the GCC build and everything after it (each with its
# own log); the clang lines are printed when it ends.
# Stops at the first failure. The last line is "package: N passed" (ctest cases and checks).
#   MERIDEL_JOBS        parallel jobs of each of the two builds (default: every processor)
#   MERIDEL_TEST_JOBS   parallel tests of each ctest run (default: MERIDEL_JOBS)
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
jobs=${MERIDEL_JOBS:-$(nproc)}
test_jobs=${MERIDEL_TEST_JOBS:-$jobs}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

work=$(mktemp -d "${TMPDIR:-/tmp}/meridel-package.XXXXXX")
clang_pid=""
cleanup() {
    if [ -n "$clang_pid" ]; then
        kill -- "-$clang_pid" 2>/dev/null || true
        wait "$clang_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
passed=0
started=$SECONDS

step() {
    echo "== package: $*"
}
ok() {
    passed=$((passed + 1))
    echo "   ok ($((SECONDS - started))s): $*"
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A plain configure, build and ctest with one compiler; the GCC build is also the one that is
# installed and packaged (prefix /usr, so the libraries go to the multiarch directory).
plain_build() {
    local name=$1 compiler=$2 dir=build/plain-$1
    step "plain RelWithDebInfo build with $compiler ($dir)"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
        -DMERIDEL_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr >"$work/configure-$name.log" ||
        { cat "$work/configure-$name.log"; fail "configure with $compiler"; }
    cmake --build "$dir" -j "$jobs" >"$work/build-$name.log" 2>&1 ||
        { tail -n 60 "$work/build-$name.log"; fail "build with $compiler"; }
    ok "built with $compiler"
    step "ctest in $dir"
    ctest --test-dir "$dir" -j "$test_jobs" --output-on-failure >"$work/ctest-$name.log" ||
        { tail -n 40 "$work/ctest-$name.log"; fail "ctest with $compiler"; }
    tail -n 3 "$work/ctest-$name.log" | sed -n '1p'
    local count
    count=$(ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p')
    passed=$((passed + count))
    echo "   ok ($((SECONDS - started))s): $count tests"
}
# The clang build in its own process group (stopped if this script fails first); its checks
# are counted when it ends.
set -m
( passed=0; plain_build clang clang++; echo "$passed" >"$work/clang-passed" ) \
    </dev/null >"$work/plain-clang.out" 2>&1 &
clang_pid=$!
set +m
plain_build gcc g++
build=build/plain-gcc

# A photo with a known position: a small grey JPEG from ImageMagick, the GPS tags written by
# Exiv2's command-line tool.
photo=$work/position.jpg
convert -size 16x16 xc:gray "$photo"
exiv2 -M"set Exif.GPSInfo.GPSLatitudeRef N" -M"set Exif.GPSInfo.GPSLatitude 48/1 51/1 30/1" \
      -M"set Exif.GPSInfo.GPSLongitudeRef E" -M"set Exif.GPSInfo.GPSLongitude 2/1 17/1 40/1" \
      -M"set Exif.GPSInfo.GPSAltitudeRef 0" -M"set Exif.GPSInfo.GPSAltitude 35/1" "$photo"

# Runs a consumer binary on the photo: it must print the position. While the still-image host is
# the placeholder in files/still (its message is in the source), the one accepted failure is
# Open refusing the photo with exactly that message.
placeholder="format not supported yet"
run_consumer() {
    local binary=$1 rc=0
    "$binary" "$photo" >"$work/consumer.out" 2>"$work/consumer.err" || rc=$?
    if [ "$rc" -eq 0 ] && grep -qx "latitude: 48.858333 N" "$work/consumer.out" &&
            grep -qx "longitude: 2.294444 E" "$work/consumer.out"; then
        sed -n '1,5p' "$work/consumer.out"
        return 0
    fi
    if [ "$rc" -eq 2 ] && [ "$(cat "$work/consumer.err")" = "$photo: $placeholder" ] &&
            grep -rqF "$placeholder" files/still; then
        echo "   still-image host not there yet: $(cat "$work/consumer.err")"
        return 0
    fi
    cat "$work/consumer.out" "$work/consumer.err"
    fail "consumer $binary exited $rc"
}

# The libraries' directory under a prefix, as the build installs them.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$libdir" ] || fail "no CMAKE_INSTALL_LIBDIR in $build/CMakeCache.txt"

step "install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for f in "$libdir/libmeridel.so.1.0.0" "$libdir/libmeridel-host.so.1" "$libdir/libmeridel-files.so.2" \
         "$libdir/libmeridel-records.so.1" "$libdir/cmake/Meridel/MeridelConfig.cmake" \
         "$libdir/pkgconfig/meridel.pc" "$libdir/pkgconfig/meridel-records.pc" \
         include/meridel/meridel.h include/meridel/records/record_reader.h \
         include/meridel_files/file_host.h bin/meridel; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done
ok "installed into $prefix"

# The consumer against a tree: with find_package, and with pkg-config and a plain compiler line.
# The pkg-config prefix is redefined to the tree (the packages' files name /usr).
consumer_both_ways() {
    local tree=$1 label=$2
    step "consumer with find_package against $label"
    cmake -S examples/consumer -B "$work/consumer-cmake-$label" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_PREFIX_PATH="$tree" -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >/dev/null ||
        fail "configure the consumer against $label"
    cmake --build "$work/consumer-cmake-$label" >/dev/null || fail "build the consumer against $label"
    LD_LIBRARY_PATH="$tree/$libdir" run_consumer "$work/consumer-cmake-$label/meridel-consumer"
    ok "find_package consumer against $label"

    step "consumer with pkg-config against $label"
    local flags
    flags=$(PKG_CONFIG_PATH="$tree/$libdir/pkgconfig" pkg-config --define-variable=prefix="$tree" \
        --cflags --libs meridel-files meridel-records meridel) || fail "pkg-config against $label"
    echo "   c++ -std=c++20 examples/consumer/main.cpp $flags"
    # shellcheck disable=SC2086
    c++ -std=c++20 -Wall -Wextra -Werror examples/consumer/main.cpp $flags \
        -o "$work/consumer-pc-$label" || fail "compile the consumer against $label"
    LD_LIBRARY_PATH="$tree/$libdir" run_consumer "$work/consumer-pc-$label"
    # The libraries it loaded are the tree's.
    LD_LIBRARY_PATH="$tree/$libdir" ldd "$work/consumer-pc-$label" |
        grep -q "libmeridel-files.so.2 => $tree/" || fail "the consumer did not load $label's libraries"
    ok "pkg-config consumer against $label"
}
consumer_both_ways "$prefix" prefix

step "Debian packages (cpack -G DEB)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
debs=()
for package in libmeridel1 libmeridel-dev meridel-tools; do
    deb=$(ls "$build/${package}_"*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || fail "no package $package"
    echo "   $(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
    debs+=("$deb")
done
# Exiv2's library is a dependency once the file hosts call it (the linker drops unused ones).
if objdump -p "$build/files/libmeridel-files.so.2" | grep -q 'NEEDED *libexiv2'; then
    dpkg-deb -f "$build"/libmeridel1_*.deb Depends | grep -q 'libexiv2-27' ||
        fail "libmeridel1 does not depend on libexiv2-27"
fi
# So is expat's, which the XMP reader parses with.
objdump -p "$build/files/libmeridel-files.so.2" | grep -q 'NEEDED *libexpat' ||
    fail "libmeridel-files does not link expat"
dpkg-deb -f "$build"/libmeridel1_*.deb Depends | grep -q 'libexpat1' ||
    fail "libmeridel1 does not depend on libexpat1"
dpkg-deb -f "$build"/libmeridel-dev_*.deb Depends | grep -q 'libmeridel1 (= ' ||
    fail "libmeridel-dev does not depend on its libmeridel1"
dpkg-deb -f "$build"/meridel-tools_*.deb Depends | grep -q 'libmeridel1' ||
    fail "meridel-tools does not depend on libmeridel1"
dpkg-deb -f "$build"/meridel-tools_*.deb Depends | grep -q 'tzdata' ||
    fail "meridel-tools does not depend on tzdata"
ok "three packages with their dependencies"

step "unpack the packages into a temporary root (dpkg -x)"
unpacked=$work/root
for deb in "${debs[@]}"; do
    dpkg -x "$deb" "$unpacked"
done
[ -L "$unpacked/usr/$libdir/libmeridel.so.1" ] || fail "no libmeridel.so.1 in the unpacked root"
tool=$unpacked/usr/bin/meridel
# `meridel --version` when the tool has it (it includes the generated version header), else a
# command every version of the tool has.
if grep -rqs "meridel_version.h" tools/meridel; then
    LD_LIBRARY_PATH="$unpacked/usr/$libdir" "$tool" --version | tee "$work/version.out" ||
        fail "unpacked meridel --version"
    grep -q "1\.0\.0" "$work/version.out" || fail "meridel --version does not name 1.0.0"
    ok "unpacked meridel --version"
else
    LD_LIBRARY_PATH="$unpacked/usr/$libdir" "$tool" ops >"$work/ops.out" ||
        fail "unpacked meridel ops"
    grep -q "0x80000034" "$work/ops.out" || fail "unpacked meridel ops: no dispatch table"
    ok "unpacked meridel ops (the tool has no --version yet)"
fi
consumer_both_ways "$unpacked/usr" packages

clang_rc=0
wait "$clang_pid" || clang_rc=$?
clang_pid=""
cat "$work/plain-clang.out"
[ "$clang_rc" -eq 0 ] && [ -s "$work/clang-passed" ] || fail "the clang build and its tests"
passed=$((passed + $(cat "$work/clang-passed")))

echo "package: $passed passed in $((SECONDS - started))s"
