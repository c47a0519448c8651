#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a plain build and one with the sanitizers (each
# with its PostgreSQL tests beside a throwaway cluster, scripts/with-postgres.sh); then
# the tests that drive the program through a real X server, under xvfb-run with openbox; then
# a short run of the fuzzer (a clang build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
"$root/scripts/build.sh" build
(cd "$root/build" && ctest --output-on-failure -j"$jobs" -LE 'xserver|postgres')
# The tests against a PostgreSQL server, beside a throwaway cluster; here a missing server fails them.
(cd "$root/build" && LORVAK_TEST_POSTGRES_REQUIRED=1 \
  "$root/scripts/with-postgres.sh" ctest --output-on-failure -j"$jobs" -L postgres)
bash "$root/tests/package/check-package.sh" "$root/build"
"$root/scripts/build.sh" build-asan -DLORVAK_SANITIZE=ON -DLORVAK_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
(cd "$root/build-asan" && ctest --output-on-failure -j"$jobs" -LE 'xserver|postgres')
(cd "$root/build-asan" && LORVAK_TEST_POSTGRES_REQUIRED=1 \
  "$root/scripts/with-postgres.sh" ctest --output-on-failure -j"$jobs" -L postgres)
if command -v xvfb-run >/dev/null; then
  (cd "$root/build" && xvfb-run -a -s "-screen 0 1024x768x24" \
    bash "$root/tests/xserver/with-openbox.sh" ctest --output-on-failure -L xserver)
else
  echo "xvfb-run is missing (scripts/setup.sh installs it): the X-server tests did not run"
fi
bash "$root/tests/scripts/run_builds_only_the_program.sh"
bash "$root/tests/scripts/with_postgres_cleans_up.sh"
# A short fuzzing of the Paradox import's file checks; the README says how to run it longer.
bash "$root/scripts/fuzz.sh" 30 >"$root/build/fuzz.log" 2>&1 || { tail -n 60 "$root/build/fuzz.log"; exit 1; }
# The benchmarks are not tests; this only checks that they still run (once each, 10,000 rows).
bash "$root/scripts/bench.sh" --smoke >/dev/null
