#!/usr/bin/env bash
# Takes the README's pictures of the windows into docs/: the program runs offscreen on a fresh
# sample database, in sample/ for its description file. screenshots.sh [BUILD_DIR], build by default.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/${1:-build}"
cmake -S "$root" -B "$dir" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target lorvak_screenshots >/dev/null
mkdir -p "$root/docs"
cd "$root/sample"
QT_QPA_PLATFORM=offscreen "$dir/tests/screenshots/lorvak_screenshots" "$root/docs"
