#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and runs them: the engine beside raw SQLite
# with the start-up (one table), then whole user actions through the program's windows
# (another table, each action beside its target, with the program's memory).
#   bench.sh                    all three (with the reports), in full
#   bench.sh --smoke            each benchmark once at 10,000 rows (the server's too), only to
#                               check that they still work
#   bench.sh engine [ARGS]      the engine and start-up only; ARGS go to lorvak_bench
#                               (--sizes=10000,100000, --no-startup, --benchmark_filter=REGEX)
#   bench.sh windows [ARGS]     the windows only; ARGS go to lorvak_window_bench
#                               (--sizes=10000,32767,1000000, --repetitions=N, --xserver:
#                               also under Xvfb, with openbox when installed; --server: also on
#                               a server alias of a throwaway cluster that flushes its commits,
#                               behind a proxy adding --delays=0,0.5,2,10 ms of round trip, with
#                               each action's round trips)
#   bench.sh reports [ARGS]     the reports only (PDFs and the preview); ARGS go to report_bench
#   bench.sh server [ARGS]      the engine on a server alias beside raw libpq, on a throwaway
#                               PostgreSQL cluster that flushes its commits to disk
#                               (scripts/with-postgres.sh); ARGS go to
#                               lorvak_bench (--sizes=10000,100000,1000000, --benchmark_filter=REGEX)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-bench"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLORVAK_BENCH=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target lorvak_bench lorvak_window_bench report_bench >/dev/null
cd "$dir"
case "${1:-}" in
  engine) shift; exec "$dir/bench/lorvak_bench" "$@" ;;
  windows)
    shift
    case " $* " in
      *" --server "*) LORVAK_WITH_POSTGRES_DURABLE=1 exec bash "$root/scripts/with-postgres.sh" "$dir/bench/lorvak_window_bench" "$@" ;;
      *) exec "$dir/bench/lorvak_window_bench" "$@" ;;
    esac ;;
  reports) shift; exec "$dir/bench/report_bench" "$@" ;;
  server) shift; LORVAK_WITH_POSTGRES_DURABLE=1 exec bash "$root/scripts/with-postgres.sh" "$dir/bench/lorvak_bench" --server "$@" ;;
  --smoke)
    "$dir/bench/lorvak_bench" --smoke
    LORVAK_WITH_POSTGRES_DURABLE=1 bash "$root/scripts/with-postgres.sh" "$dir/bench/lorvak_bench" --server --smoke
    "$dir/bench/report_bench" --smoke >/dev/null
    "$dir/bench/lorvak_window_bench" --smoke
    LORVAK_WITH_POSTGRES_DURABLE=1 exec bash "$root/scripts/with-postgres.sh" "$dir/bench/lorvak_window_bench" --server --smoke ;;
  "")
    "$dir/bench/lorvak_bench"
    echo
    "$dir/bench/lorvak_window_bench"
    echo
    exec "$dir/bench/report_bench" ;;
  *) exec "$dir/bench/lorvak_bench" "$@" ;;
esac
