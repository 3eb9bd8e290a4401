#!/usr/bin/env bash
# Sets up the machine, builds everything (tests, benchmarks, tools) in build-test/, runs every test under
# CTest, meanwhile builds the fuzz targets with clang and the sanitizers in build-fuzz/ (and the engine
# libraries, under clang's thread-safety analysis) at the lowest priority, then runs each fuzz target for a
# short bounded time on a copy of its seed corpus, as many at once as there are jobs. Exits non-zero when
# anything fails.
#
# build-test/ is the optimised build of build/ without debug information, which only slows the build down
# here; scripts/run.sh keeps build/ with it for players.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${VR_JOBS:-$(nproc)}"
# Each fuzz run's length: a short smoke run here (CI), longer by hand (VR_FUZZ_SECONDS=600).
fuzz_seconds="${VR_FUZZ_SECONDS:-5}"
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

# The fuzz targets and what they link, plus every engine library: this clang build is also where clang's
# thread-safety analysis checks the lock annotations (a violation fails it). Not every library of the tree.
# It runs beside CTest at the lowest priority, so that it takes only what the tests leave idle (a test that
# waits, the last entries' tail; most of the cores of a larger machine) and never slows a test's game down.
build_fuzz() {
    if [ ! -f build-fuzz/build.ninja ]; then
        cmake -S . -B build-fuzz -G Ninja -DVR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 >/dev/null
    fi
    cmake --build build-fuzz -j "$jobs" --target fuzz_all
}
fuzz_build_pid=""
stop_fuzz_build() {
    [ -n "$fuzz_build_pid" ] && kill -- "-$fuzz_build_pid" 2>/dev/null
    return 0
}
trap stop_fuzz_build EXIT
if [ "${VR_SKIP_FUZZ:-0}" != "1" ]; then
    mkdir -p build-fuzz
    fuzz_build_start=$SECONDS
    # A session and process group of its own, so that a failed test run ends the whole build with it. The
    # scheduler weighs a session's processes together against other sessions' (autogroups), whatever their
    # own nice values, so the session's weight is lowered too: without it the build took half the cores
    # from the tests.
    setsid bash -c 'echo 19 >"/proc/$$/autogroup" 2>/dev/null; renice -n 19 -p $$ >/dev/null; eval "$1"; jobs="$2"
                    build_fuzz' build-fuzz "$(declare -f build_fuzz)" "$jobs" >build-fuzz/build.log 2>&1 &
    fuzz_build_pid=$!
fi

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
rm -rf build-test/gtest-results
ctest_status=0
(cd build-test && ctest --output-on-failure -j "$jobs" --timeout 600) || ctest_status=$?
step_done "CTest"
# The tests are through: the rest of the fuzz build runs at the normal priority, which a machine busy with other
# work would otherwise leave it without for as long as that work lasts.
if [ -n "$fuzz_build_pid" ]; then
    echo 0 2>/dev/null >"/proc/$fuzz_build_pid/autogroup" || true
    renice -n 0 -g "$fuzz_build_pid" >/dev/null 2>&1 || true
fi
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

fuzz_build_status=0
wait "$fuzz_build_pid" || fuzz_build_status=$?
fuzz_build_pid=""
echo "test: the clang build took $((SECONDS - step_start)) s after CTest" \
    "($((SECONDS - fuzz_build_start)) s since it started beside CTest)"
step_start=$SECONDS
if [ "$fuzz_build_status" -ne 0 ]; then
    echo "test: the clang build FAILED (log: build-fuzz/build.log)"
    grep -v '^\[[0-9]*/[0-9]*\] ' build-fuzz/build.log | tail -n 60
    exit "$fuzz_build_status"
fi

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

# The targets with the most seeds first: replaying its seeds is the longest part of a short run (one target's
# take half a minute), and it should not be the last to start.
targets=()
while read -r _ target; do
    targets+=("$target")
done < <(for target in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    echo "$(find "tests/fuzz/corpus/${target##*/fuzz_}" -type f | wc -l) $target"
done | sort -rn)
status=0
running=0
for target in "${targets[@]}"; do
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
