#!/usr/bin/env bash
# A PostgreSQL server of its own for the service's tests, from Debian's postgresql-15, in a temporary
# directory and reachable only through a Unix socket there (no TCP port, so test runs never collide).
#
#   postgres.sh start DIR SERVICE_BINARY   makes the cluster, starts it and migrates the template database
#   postgres.sh stop DIR                   stops it and removes DIR
#
# The template database `neugeut_template` is migrated once by the service itself (`--migrate`, as the
# cluster's superuser, who then owns every table); each test clones a database of its own from it and
# runs the service as `neugeut_app`, a login role that owns nothing and bypasses no row security.
# The server never runs as root: when the tests do, it runs as the `postgres` system user.
set -euo pipefail

command=${1:-}
dir=${2:-}
[ -n "$command" ] && [ -n "$dir" ] || { echo "usage: $0 start DIR SERVICE_BINARY | stop DIR" >&2; exit 2; }

bindir=""
for candidate in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
  if [ -x "$candidate/initdb" ]; then bindir=$candidate; break; fi
done
[ -n "$bindir" ] || { echo "postgres.sh: no PostgreSQL server found (Debian package postgresql-15)" >&2; exit 1; }

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  server_user=postgres
  id "$server_user" >/dev/null 2>&1 || server_user=nobody
  as_server=(runuser -u "$server_user" --)
fi

case "$command" in
start)
  binary=${3:-}
  [ -x "$binary" ] || { echo "postgres.sh: no service binary at '$binary'" >&2; exit 1; }
  mkdir -p "$dir"
  [ ${#as_server[@]} -eq 0 ] || chown "$server_user" "$dir"
  # Durability is the operating system's business in tests: no fsync, no full pages, no waiting for
  # the log at commit. Nothing else differs from a production server.
  "${as_server[@]}" "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 \
    --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 \
    -o "-k $dir -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=400 -c shared_buffers=64MB" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  psql=(psql -X -q -v ON_ERROR_STOP=1 -h "$dir" -U postgres)
  "${psql[@]}" -d postgres -c "CREATE DATABASE neugeut_template"
  NEUGEUT_DATABASE_URL="postgresql:///neugeut_template?host=$dir&user=postgres" "$binary" --migrate >"$dir/migrate.log" 2>&1 ||
    { cat "$dir/migrate.log" >&2; exit 1; }
  "${psql[@]}" -d postgres <<'SQL'
CREATE ROLE neugeut_app LOGIN;
GRANT anon, authenticated, service_role TO neugeut_app;
ALTER DATABASE neugeut_template IS_TEMPLATE true;
SQL
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "postgres.sh: unknown command $command" >&2
  exit 2
  ;;
esac
