#!/usr/bin/env bash
# Builds the program alone (not the tests or the benchmarks) and starts it; the description
# file is read from the working directory. run.sh --build-only stops after the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${LORVAK_RUN_BUILD_DIR:-build}
cmake -S "$root" -B "$root/$dir" >/dev/null
cmake --build "$root/$dir" -j"$(nproc)" --target lorvak
[ "${1:-}" = --build-only ] && exit 0
cd "$root/sample"
exec "$root/$dir/src/shell/lorvak"
