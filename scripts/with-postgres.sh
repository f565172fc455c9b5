#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL server: a cluster of its own in a temporary
# folder, its Unix socket there and TCP on a free loopback port only, one database made for
# this run. The server runs as the postgres user when started by root (it refuses root) and is
# stopped at the end however the command ends. The command sees
#   SKLAD_TEST_PG_URI     the database's connection URI, for the tests that need a server;
#   SKLAD_TEST_PG_SERVER  a script taking "stop" (immediate) or "start", for the tests that
#                         stop the server under an open program.
# Without the server's programs the command runs alone and those tests skip, saying so.
set -euo pipefail
bin=${SKLAD_PG_BIN:-/usr/lib/postgresql/15/bin}
if [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "with-postgres: no server programs in $bin; the tests that need a server are skipped." >&2
  exec "$@"
fi

dir=$(mktemp -d /tmp/sklad-pg-XXXXXX)
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as_server=(runuser -u postgres --)
fi
chmod 700 "$dir"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user=$("${as_server[@]}" id -un)

cat >"$dir/server.sh" <<SCRIPT
#!/usr/bin/env bash
# stop: the server dies at once, as when its machine fails; start: it comes back.
case "\$1" in
  stop) ${as_server[*]} "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null ;;
  start) ${as_server[*]} "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w start >/dev/null ;;
  *) echo "usage: \$0 stop|start" >&2; exit 2 ;;
esac
SCRIPT
chmod 755 "$dir/server.sh"

stop_server() {
  "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop_server EXIT

"${as_server[@]}" "$bin/initdb" -D "$dir/data" -U "$user" -A trust -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log"
cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir'
fsync = off
max_connections = 200
CONF
"${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w start >/dev/null
"${as_server[@]}" "$bin/createdb" -h "$dir" -p "$port" -U "$user" sklad_test

export SKLAD_TEST_PG_URI="postgresql:///sklad_test?host=$dir&port=$port&user=$user"
export SKLAD_TEST_PG_SERVER="$dir/server.sh"
"$@"
