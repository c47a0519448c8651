#!/usr/bin/env bash
# Runs a command beside a throwaway primary server and its streaming standby: with-standby.sh CMD [ARGS...]
#
# The primary and the standby (made by pg_basebackup -R from the primary, replicating
# synchronously: the primary's synchronous_standby_names names it) listen on two free ports of
# loopback, in a temporary folder; both are stopped and the folder removed when the command
# ends, also when it fails or is interrupted. The command finds:
#   LORVAK_TEST_FAILOVER   a multi-host URI of an empty database "lorvak_test" on the pair,
#                          with target_session_attrs=read-write
#   LORVAK_TEST_FAILOVER_SWITCH   a command that stops the primary and promotes the standby
# As root the servers run as the unprivileged user postgres, as pg_virtualenv runs them.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin

as_server_user() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

if [ "${1:-}" = --switch ]; then
  # The primary goes (as a server that stops), the standby becomes the primary.
  dir=$2
  as_server_user "$bin/pg_ctl" -D "$dir/primary" -m fast -w stop >/dev/null
  as_server_user "$bin/pg_ctl" -D "$dir/standby" -w promote >/dev/null
  exit 0
fi

[ $# -gt 0 ] || { echo "usage: $0 CMD [ARGS...]" >&2; exit 2; }
[ -x "$bin/postgres" ] || { echo "PostgreSQL 15 is missing: scripts/setup.sh installs it" >&2; exit 2; }
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

dir=$(mktemp -d)
stop_all() {
  for cluster in standby primary; do
    [ -f "$dir/$cluster/postmaster.pid" ] && as_server_user "$bin/pg_ctl" -D "$dir/$cluster" -m immediate -w stop >/dev/null 2>&1
  done
  rm -rf "$dir"
}
trap stop_all EXIT
trap 'exit 130' INT TERM HUP
[ "$(id -u)" = 0 ] && chown postgres: "$dir"

# Two free ports of loopback.
read -r primary_port standby_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')

as_server_user "$bin/initdb" -D "$dir/primary" -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 >/dev/null
cat >>"$dir/primary/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $primary_port
unix_socket_directories = '$dir'
wal_level = replica
fsync = off
CONF
as_server_user "$bin/pg_ctl" -D "$dir/primary" -l "$dir/primary.log" -w start >/dev/null
as_server_user "$bin/psql" -q -X -h 127.0.0.1 -p "$primary_port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
  -c "CREATE DATABASE lorvak_test TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8'"

as_server_user "$bin/pg_basebackup" -h 127.0.0.1 -p "$primary_port" -U postgres -D "$dir/standby" -R -X stream -c fast
cat >>"$dir/standby/postgresql.conf" <<CONF
port = $standby_port
cluster_name = 'standby1'
CONF
as_server_user "$bin/pg_ctl" -D "$dir/standby" -l "$dir/standby.log" -w start >/dev/null
# Synchronous from now on: a commit returns once the standby has it. Ready when it streams so.
as_server_user "$bin/psql" -q -X -h 127.0.0.1 -p "$primary_port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
  -c "ALTER SYSTEM SET synchronous_standby_names = 'standby1'" -c "SELECT pg_reload_conf()" >/dev/null
state=
for _ in $(seq 100); do
  state=$(as_server_user "$bin/psql" -At -X -h 127.0.0.1 -p "$primary_port" -U postgres -d postgres \
    -c "SELECT sync_state FROM pg_stat_replication WHERE application_name = 'standby1'")
  [ "$state" = sync ] && break
  sleep 0.1
done
[ "$state" = sync ] || { echo "with-standby.sh: the standby does not stream" >&2; exit 1; }

export LORVAK_TEST_FAILOVER="postgresql://postgres@127.0.0.1:$primary_port,127.0.0.1:$standby_port/lorvak_test?target_session_attrs=read-write"
export LORVAK_TEST_FAILOVER_SWITCH="$self --switch $dir"
status=0
"$@" || status=$?
exit "$status"
