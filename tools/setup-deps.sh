#!/usr/bin/env bash
# Checks that the Debian packages a command needs are installed:
#   bash tools/setup-deps.sh examples   what tools/run-examples.sh needs (build the tool)
#   bash tools/setup-deps.sh tests      what tools/run-tests.sh needs (also clang and its
#                                       sanitizer runtime, the test oracles, Python test
#                                       packages and the Debian packaging tools)
# Run as root, it installs the missing ones (apt-get update once, then apt-get install);
# otherwise it prints the one apt-get line to run and stops with status 1.
# MERIDEL_SKIP_SETUP=1 skips the check.
set -euo pipefail

# The build: compilers, CMake, Ninja, pkg-config and the libraries every configure finds.
build_packages=(cmake ninja-build g++ binutils pkg-config libexiv2-dev libexpat1-dev libssl-dev zlib1g-dev libgtest-dev libgmock-dev
                libbenchmark-dev libcli11-dev nlohmann-json3-dev pybind11-dev python3-dev
                python3-pybind11 libhowardhinnant-date-dev tzdata)
# The tests: sanitizers and fuzzing (clang), the oracles, the Python tests, the packages.
test_packages=(clang libclang-rt-14-dev exiv2 libimage-exiftool-perl imagemagick ffmpeg webp
               python3-pytest python3-dask python3-distributed dpkg-dev file)

case "${1:-}" in
    examples) packages=("${build_packages[@]}") ;;
    tests) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: $0 examples|tests" >&2
        exit 2
        ;;
esac

if [ "${MERIDEL_SKIP_SETUP:-0}" = 1 ]; then
    exit 0
fi
if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "setup: not a Debian system; install the equivalents of: ${packages[*]}" >&2
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing Debian packages: ${missing[*]}" >&2
    echo "Install them (as root), then run the command again:" >&2
    echo "    apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
