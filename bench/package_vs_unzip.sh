#!/usr/bin/env bash
# Times reading every entry of one generated package (about 2,000 files, 200 MB, stored and deflated
# entries mixed) through the engine's virtual file system (velvet_bench's BM_PackageReadAll) and with
# `unzip -p` into /dev/null, side by side in one run, and prints both times and their ratio.
# The goal is a ratio of at most 1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${VR_UNZIP_RUNS:-3}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target velvet_bench >/dev/null
bench="$root/build/bench/velvet_bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export VR_BENCH_PACKAGE_DIR="$work"

# The benchmark generates Data.KXP into $work at its first run and keeps it there.
csv="$("$bench" --benchmark_filter='^BM_PackageReadAll' --benchmark_min_time=2 --benchmark_format=csv 2>/dev/null)"
engine_ms="$(printf '%s\n' "$csv" | awk -F, '/BM_PackageReadAll/ { print $3; exit }')"
[ -n "$engine_ms" ] || { echo "package_vs_unzip: benchmark gave no result" >&2; exit 1; }

# unzip: the mean of several runs on the same, now cached, archive.
total_ns=0
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    unzip -p "$work/Data.KXP" >/dev/null
    end=$(date +%s%N)
    total_ns=$((total_ns + end - start))
done
unzip_ms="$(awk -v ns="$total_ns" -v n="$runs" 'BEGIN { printf "%.1f", ns / n / 1e6 }')"

size_mb="$(du -m "$work/Data.KXP" | cut -f1)"
echo "archive:          $work/Data.KXP (${size_mb} MB packed)"
printf 'engine (VFS):     %.1f ms\n' "$engine_ms"
echo "unzip -p:         ${unzip_ms} ms (mean of $runs)"
awk -v e="$engine_ms" -v u="$unzip_ms" 'BEGIN { printf "ratio engine/unzip: %.2f\n", e / u }'
