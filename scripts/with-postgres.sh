#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL server (scripts/pg-cluster.sh): a cluster of its
# own in a temporary folder, one database made for this run, stopped at the end however the
# command ends. The command sees
#   SKLAD_TEST_PG_URI     the database's connection URI, for the tests that need a server;
#   SKLAD_TEST_PG_SERVER  a script taking "stop" (immediate) or "start", for the tests that
#                         stop the server under an open program;
#   SKLAD_TEST_PG_CLUSTER the cluster script, for the tests that make clusters of their own.
# Without the server's programs the command runs alone and those tests skip, saying so.
set -euo pipefail
cluster="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/pg-cluster.sh"
export SKLAD_TEST_PG_CLUSTER=$cluster
if ! bash "$cluster" available; then
  echo "with-postgres: no server programs; the tests that need a server are skipped." >&2
  exec "$@"
fi

dir=$(bash "$cluster" create "max_connections = 200")
trap 'bash "$cluster" remove "$dir"' EXIT
cat >"$dir/server.sh" <<SCRIPT
#!/usr/bin/env bash
# stop: the server dies at once, as when its machine fails; start: it comes back.
case "\$1" in
  stop|start) exec bash "$cluster" "\$1" "$dir" ;;
  *) echo "usage: \$0 stop|start" >&2; exit 2 ;;
esac
SCRIPT
chmod 755 "$dir/server.sh"
bash "$cluster" start "$dir"
bash "$cluster" createdb "$dir" sklad_test

export SKLAD_TEST_PG_URI="postgresql:///sklad_test?host=$dir&port=$(bash "$cluster" port "$dir")&user=$(bash "$cluster" user)"
export SKLAD_TEST_PG_SERVER="$dir/server.sh"
"$@"
