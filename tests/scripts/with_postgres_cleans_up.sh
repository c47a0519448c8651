#!/usr/bin/env bash
# scripts/with-postgres.sh: the command gets a database and a URI without a password, its exit
# status comes back, and the cluster is gone afterwards, also after a failure or a Ctrl+C.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
with_postgres=$root/scripts/with-postgres.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "with-postgres.sh: $*"; exit 1; }

# Inside: where the cluster lives, then the given exit status.
cat >"$work/inside.sh" <<'INSIDE'
set -eu
case "$LORVAK_TEST_POSTGRES" in *:*:*@*) echo "a password in the URI"; exit 90 ;; esac
[ -z "${PGPASSWORD:-}" ] || { echo "PGPASSWORD is set"; exit 91; }
psql -X -Atq "$LORVAK_TEST_POSTGRES" -c "SELECT current_setting('data_directory'), pg_encoding_to_char(encoding)
  FROM pg_database WHERE datname = current_database()" >"$1"
echo "${LANG-}" >"$1.lang"
[ "$2" = wait ] && exec sleep 60
exit "$2"
INSIDE

gone() {  # the cluster whose data directory the command saw no longer exists
  local dir
  dir=$(cut -d'|' -f1 "$1")
  [ -n "$dir" ] || fail "the command did not see the cluster"
  [ ! -e "$dir" ] || fail "the cluster's data directory $dir is left behind"
}

# A locale the system lacks stops no cluster, and the command keeps it.
status=0
LANG=xx_YY.UTF-8 "$with_postgres" bash "$work/inside.sh" "$work/seen" 7 >/dev/null 2>&1 || status=$?
[ "$status" -eq 7 ] || fail "exit status $status, not the command's 7"
[ "$(cat "$work/seen.lang")" = xx_YY.UTF-8 ] || fail "the command runs in another locale: $(cat "$work/seen.lang")"
[ "$(cut -d'|' -f2 "$work/seen")" = UTF8 ] || fail "the database is not UTF-8: $(cat "$work/seen")"
gone "$work/seen"

"$with_postgres" bash "$work/inside.sh" "$work/seen0" 0 >/dev/null 2>&1 || fail "a passing command failed"
gone "$work/seen0"

# A reader that stops early (`| head`): pg_virtualenv dies of the closed pipe in its own cleanup.
cat >"$work/chatty.sh" <<'CHATTY'
bash "$1" "$2" 0
yes "line of output"
CHATTY
"$with_postgres" bash "$work/chatty.sh" "$work/inside.sh" "$work/seen1" 2>/dev/null | head -n 1 >/dev/null || true
gone "$work/seen1"

# Ctrl+C (the terminal interrupts the whole foreground process group) and `timeout`, which
# sends TERM to its command's whole group.
for signal in INT TERM; do
  set -m
  "$with_postgres" bash "$work/inside.sh" "$work/seen-$signal" wait >/dev/null 2>&1 &
  group=$!
  set +m
  for _ in $(seq 600); do [ -s "$work/seen-$signal" ] && break; sleep 0.1; done
  [ -s "$work/seen-$signal" ] || fail "the cluster did not start"
  kill -"$signal" -- "-$group"
  status=0
  wait "$group" || status=$?
  [ "$status" -ne 0 ] || fail "a run ended by $signal reported success"
  gone "$work/seen-$signal"
done
echo "with-postgres.sh runs, reports and cleans up"
