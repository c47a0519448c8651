#!/usr/bin/env bash
# Fuzzes the Paradox import's file checks: fuzz.sh [SECONDS] (default 60). Builds with clang
# into build-fuzz, starts from valid files pxlib writes, and keeps what it learns in
# build-fuzz/fuzz/corpus for the next run. A file that crashes, trips a sanitizer or runs
# too long is saved in build-fuzz/fuzz/findings and the script fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DLORVAK_FUZZ=ON -DLORVAK_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target paradox_fuzzer paradox_fuzz_seeds
work=$build/fuzz
mkdir -p "$work/seeds" "$work/corpus" "$work/findings"
"$work/paradox_fuzz_seeds" "$work/seeds"
# -timeout: no file may keep the import busy; every input here is at most -max_len bytes.
"$work/paradox_fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$work/seeds"
