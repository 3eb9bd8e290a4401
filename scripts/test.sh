#!/usr/bin/env bash
# Sets up the machine, builds everything (tests, benchmarks, tools) in build-test/, runs every test under
# CTest, then builds the fuzz targets with clang and the sanitizers in build-fuzz/ (and the engine libraries,
# under clang's thread-safety analysis) and runs each for a short bounded time on a copy of its seed corpus,
# as many at once as there are jobs. Exits non-zero when anything fails.
#
# build-test/ is the optimised build of build/ without debug information, which only slows the build down
# here; scripts/run.sh keeps build/ with it for players.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${VR_JOBS:-$(nproc)}"
fuzz_seconds="${VR_FUZZ_SECONDS:-15}"
# Where the time goes: each step's wall-clock seconds.
step_start=$SECONDS
step_done() {
    echo "test: $1 took $((SECONDS - step_start)) s"
    step_start=$SECONDS
}

"$root/scripts/setup.sh"
step_done "setup"
if [ ! -f build-test/build.ninja ]; then
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
        -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
fi
cmake --build build-test -j "$jobs"
step_done "the g++ build"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
rm -rf build-test/gtest-results
ctest_status=0
(cd build-test && ctest --output-on-failure -j "$jobs" --timeout 600) || ctest_status=$?
step_done "CTest"
# Each GoogleTest program writes its results; their sum is the number of tests run.
awk -F'"' '/<testsuites / {
        for (i = 1; i < NF; i += 2) {
            if ($i ~ / tests=$/) tests += $(i + 1)
            if ($i ~ / disabled=$/) disabled += $(i + 1)
            if ($i ~ / failures=$/) failed += $(i + 1)
        }
        runs++
    }
    END { printf "test: %d GoogleTest tests in %d runs, %d failed\n", tests - disabled, runs, failed }' \
    build-test/gtest-results/*.xml || true
[ "$ctest_status" -eq 0 ] || exit "$ctest_status"

if [ "${VR_SKIP_FUZZ:-0}" = "1" ]; then
    echo "test: fuzz runs skipped (VR_SKIP_FUZZ=1)"
    exit 0
fi

if [ ! -f build-fuzz/build.ninja ]; then
    cmake -S . -B build-fuzz -G Ninja -DVR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 >/dev/null
fi
# The fuzz targets and what they link, plus every engine library: this clang build is also where clang's
# thread-safety analysis checks the lock annotations (a violation fails it). Not every library of the tree.
cmake --build build-fuzz -j "$jobs" --target fuzz_all
step_done "the clang build"

# Each target for its time on a copy of its seeds, as many at once as there are jobs; a failure prints
# the end of its log.
fuzz_one() {
    local target="$1" name work
    name="$(basename "$target")"
    name="${name#fuzz_}"
    work="build-fuzz/corpus-run/$name"
    rm -rf "$work"
    mkdir -p "$work"
    cp -r "tests/fuzz/corpus/$name/." "$work/"
    echo "fuzz: $name for ${fuzz_seconds}s"
    # An input that runs for more than the timeout is a hang the target's input drives: a failure. The
    # slowest bounded inputs take about 10 s alone; the limit stands far past what a busy machine makes of
    # them, since libFuzzer counts it in wall time.
    if ! "$target" -max_total_time="$fuzz_seconds" -timeout=300 -print_final_stats=0 "$work" \
            >"build-fuzz/fuzz-$name.log" 2>&1; then
        echo "fuzz: $name FAILED (log: build-fuzz/fuzz-$name.log)"
        tail -n 40 "build-fuzz/fuzz-$name.log"
        return 1
    fi
}

status=0
running=0
for target in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    if [ "$running" -ge "$jobs" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done
step_done "the fuzz runs"
exit $status
