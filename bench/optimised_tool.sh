# Sets MERIDEL to an optimised build of the tool of its own (build/cli-bench, without the
# presets' warnings-as-errors) unless MERIDEL names one already. Sourced from the repository's
# root by the benchmark scripts.
if [ -z "${MERIDEL:-}" ]; then
    cmake -S . -B build/cli-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMERIDEL_BUILD_TESTS=OFF \
        -DMERIDEL_WERROR=OFF >/dev/null
    cmake --build build/cli-bench -j"${BENCH_JOBS:-6}" --target meridel_tool >/dev/null
    MERIDEL=build/cli-bench/tools/meridel
fi
