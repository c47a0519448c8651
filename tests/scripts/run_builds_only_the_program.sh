#!/usr/bin/env bash
# The README's run command must build the program alone: a newcomer should not wait for the
# test suite and the benchmarks before the first start.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=build-run-check
rm -rf "${root:?}/$dir"
trap 'rm -rf "${root:?}/$dir"' EXIT
LORVAK_RUN_BUILD_DIR=$dir bash "$root/scripts/run.sh" --build-only >/dev/null
[ -x "$root/$dir/src/shell/lorvak" ] || { echo "run.sh did not build the program"; exit 1; }
extra=$(find "$root/$dir" -type f -executable \( -name '*_tests' -o -name '*bench*' -o -name 'lorvak-*' \) | sed "s|$root/||")
if [ -n "$extra" ]; then
  echo "run.sh built more than the program:"
  echo "$extra"
  exit 1
fi
echo "run.sh builds only the program"
