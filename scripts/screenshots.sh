#!/usr/bin/env bash
# Takes the README's pictures of the windows into docs/: the program runs offscreen on a fresh
# sample database, in sample/ for its description file; then the first page of each report.
# screenshots.sh [BUILD_DIR], build by default.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/${1:-build}"
cmake -S "$root" -B "$dir" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target lorvak_screenshots >/dev/null
mkdir -p "$root/docs"
cd "$root/sample"
QT_QPA_PLATFORM=offscreen "$dir/tests/screenshots/lorvak_screenshots" "$root/docs"

# The first page of each report, from the PDF that lorvak-report makes of a fresh sample
# database (pdftoppm from poppler-utils).
cmake --build "$dir" -j"$(nproc)" --target lorvak-report lorvak-make-sample >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(umask 077; echo sample > "$scratch/password")
"$dir/tools/lorvak-make-sample" "$scratch/rariz5" --password-file "$scratch/password" --fast-hash >/dev/null
mkdir -p "$scratch/config/lorvak"
printf '[Aliases]\nrariz5 = %s\n' "$scratch/rariz5" > "$scratch/config/lorvak/engine.ini"
for report in price-list stock clients; do
  XDG_CONFIG_HOME="$scratch/config" QT_QPA_PLATFORM=offscreen "$dir/tools/lorvak-report" "$report" --alias rariz5 \
    --output "$scratch/$report.pdf" --password-file "$scratch/password" >/dev/null
  pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$scratch/$report.pdf" "$root/docs/report-$report"
done
