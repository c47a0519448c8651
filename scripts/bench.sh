#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and runs them; prints one table of the
# engine beside raw SQLite. bench.sh --smoke runs each once at 10,000 rows, only to check
# that they still work. Other arguments go to the benchmark program (--sizes=10000,100000,
# --no-startup, --benchmark_filter=REGEX).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-bench"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLORVAK_BENCH=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target lorvak_bench report_bench >/dev/null
cd "$dir"
# The reports' benchmark is a program of its own (bench/RESULTS.md, section Reports).
[ "${1:-}" = --smoke ] && "$dir/bench/report_bench" --smoke >/dev/null
exec "$dir/bench/lorvak_bench" "$@"
