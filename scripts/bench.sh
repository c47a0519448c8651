#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and runs them; prints one table of the
# engine beside raw SQLite. bench.sh --smoke runs each once at 10,000 rows, only to check
# that they still work. Other arguments go to the benchmark program (--sizes=10000,100000,
# --no-startup, --benchmark_filter=REGEX).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-bench"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLORVAK_BENCH=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target lorvak_bench >/dev/null
cd "$dir"
exec "$dir/bench/lorvak_bench" "$@"
