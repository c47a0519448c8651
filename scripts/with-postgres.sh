#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL cluster: with-postgres.sh CMD [ARGS...]
#
# The command finds in LORVAK_TEST_POSTGRES the URI of an empty UTF-8 database, "lorvak_test",
# that it may use as it likes (its role is the cluster's superuser). The URI holds no password:
# libpq reads it from a private password file named by PGPASSFILE. The cluster (Debian's
# pg_virtualenv, in a temporary directory, as root or not) is dropped when the command ends,
# also when it fails or is interrupted. The exit status is the command's.
# The cluster skips flushing its writes to disk (fsync off), which tests do not need;
# LORVAK_WITH_POSTGRES_DURABLE=1 makes it flush them as a real server does (the benchmarks).
# LORVAK_TEST_POSTGRES_RESTART is a command that restarts the cluster, given how it stops:
# "$LORVAK_TEST_POSTGRES_RESTART fast" or "... immediate" (pg_ctl's shutdown modes).
set -euo pipefail

if [ "${1:-}" = --restart ]; then
  # --restart WORKDIR VERSION MODE: pg_virtualenv's cluster in WORKDIR, restarted by pg_ctl as
  # its owner, with the options it was started with, its output going to its log as before.
  data=$2/data/$3/regress
  as_owner=()
  [ "$(id -u)" = 0 ] && as_owner=(runuser -u "$(stat -c %U "$data")" --)
  "${as_owner[@]}" "/usr/lib/postgresql/$3/bin/pg_ctl" -D "$data" -m "$4" -w -l "$2/log/postgresql-$3-regress.log" \
    restart >/dev/null
  exit
fi

if [ "${1:-}" = --inside ]; then
  # Inside pg_virtualenv, which exported PGHOST, PGPORT, PGUSER and PGPASSWORD.
  shift
  # Started; and where pg_virtualenv keeps the cluster (its configuration root's folder).
  echo "started ${PG_CLUSTER_CONF_ROOT:-}" >"$LORVAK_WITH_POSTGRES_MARKER"
  # The command runs in the caller's locale, not the cluster's.
  unset LANG LC_ALL
  eval "$LORVAK_WITH_POSTGRES_LOCALE"
  unset LORVAK_WITH_POSTGRES_LOCALE LORVAK_WITH_POSTGRES_MARKER
  private=$(mktemp -d)
  trap 'rm -rf "$private"' EXIT
  # Any port of the host: a test may put a proxy of its own in front of the cluster.
  (umask 077 && for host in "$PGHOST" 127.0.0.1; do
    printf '%s:*:*:%s:%s\n' "$host" "$PGUSER" "$PGPASSWORD"
  done >"$private/pgpass")
  psql -q -X -v ON_ERROR_STOP=1 -d postgres \
    -c "CREATE DATABASE lorvak_test TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8'"
  export LORVAK_TEST_POSTGRES="postgresql://$PGUSER@$PGHOST:$PGPORT/lorvak_test"
  export PGPASSFILE="$private/pgpass"
  export LORVAK_TEST_POSTGRES_RESTART="$0 --restart ${PG_CLUSTER_CONF_ROOT%/postgresql} $PGVERSION"
  # Nothing else of the cluster's environment: the URI must say all there is to say.
  unset PGPASSWORD PGHOST PGPORT PGUSER PGDATABASE PGSYSCONFDIR PGVERSION PG_CONFIG PG_CLUSTER_CONF_ROOT
  status=0
  "$@" || status=$?
  exit "$status"
fi

[ $# -gt 0 ] || { echo "usage: $0 CMD [ARGS...]" >&2; exit 2; }
if ! command -v pg_virtualenv >/dev/null; then
  echo "pg_virtualenv is missing: scripts/setup.sh installs PostgreSQL" >&2
  exit 2
fi
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
marker=$(mktemp)

# pg_virtualenv drops its cluster when the command ends, but a signal during its own cleanup
# (a closed output pipe, a second Ctrl+C) can stop it halfway, leaving a server running.
# This script outlives it (it waits for it on any signal) and stops what is left.
interrupted=
trap 'interrupted=1' INT TERM HUP
drop_leftovers() {
  local workdir pidfile
  workdir=$(sed -n 's|^started \(.*\)/postgresql$|\1|p' "$marker" 2>/dev/null || true)
  rm -f "$marker"
  case "$workdir" in */pg_virtualenv.*) ;; *) return 0 ;; esac
  [ -d "$workdir" ] || return 0
  for pidfile in "$workdir"/data/*/regress/postmaster.pid; do
    [ -f "$pidfile" ] || continue
    pid=$(head -n 1 "$pidfile")
    kill -QUIT "$pid" 2>/dev/null || continue  # an immediate shutdown
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$workdir"
}
trap drop_leftovers EXIT

# The cluster gets a locale every system has: a locale the environment names but the system
# lacks would stop pg_createcluster.
locale_variables=$(declare -p LANG LC_ALL 2>/dev/null || true)
# Two clusters starting at once may pick the same free port; the loser never starts the
# command, and tries again.
cluster_options=()
[ -n "${LORVAK_WITH_POSTGRES_DURABLE:-}" ] && cluster_options=(-o fsync=on)
for attempt in 1 2 3; do
  status=0
  LORVAK_WITH_POSTGRES_MARKER=$marker LORVAK_WITH_POSTGRES_LOCALE=$locale_variables LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    pg_virtualenv -t "${cluster_options[@]}" bash "$self" --inside "$@" || status=$?
  [ -s "$marker" ] || [ -n "$interrupted" ] && exit "$status"
  echo "with-postgres.sh: the throwaway cluster did not start (attempt $attempt of 3)" >&2
  sleep "$attempt"
done
exit "$status"
