#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a plain build and one with the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
"$root/scripts/build.sh" build
(cd "$root/build" && ctest --output-on-failure -j"$jobs")
"$root/scripts/build.sh" build-asan -DLORVAK_SANITIZE=ON -DLORVAK_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
(cd "$root/build-asan" && ctest --output-on-failure -j"$jobs")
