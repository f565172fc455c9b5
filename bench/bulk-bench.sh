#!/usr/bin/env bash
# The admin command's bulk work beside the standard tools on the same data:
# a stock table of RECORDS records and 1 % as many products, in table files
# and on a throw-away PostgreSQL cluster of default settings with fsync on
# (scripts/pg-cluster.sh). Each figure is the median of 3 runs of the whole
# command, wall-clock seconds; the ratio is dbengine's over the tool's.
#   bench/bulk-bench.sh [RECORDS] [--rtt-ms N]
# With --rtt-ms N the server is reached through the delay proxy (a link of
# N ms round trip) by both dbengine and the tools; the file-only rows are left out.
# Needs the build (build/bin/dbengine, build/bin/delay-proxy), psql, pg_dump,
# pg_restore and sqlite3.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin
records=1000000 rtt=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rtt-ms) rtt=$2; shift 2 ;;
    *) records=$1; shift ;;
  esac
done
dbengine="$bin/dbengine"
cluster="$root/scripts/pg-cluster.sh"
work=$(mktemp -d /tmp/sklad-bulk-bench-XXXXXX)
chmod 755 "$work"
dir=$(bash "$cluster" create "fsync = on")
proxy_pid=
cleanup() {
  [ -z "$proxy_pid" ] || kill "$proxy_pid" 2>/dev/null || true
  bash "$cluster" remove "$dir"
  rm -rf "$work"
}
trap cleanup EXIT
bash "$cluster" start "$dir"
port=$(bash "$cluster" port "$dir")
user=$(bash "$cluster" user)
for db in bench copied restored peer peer_restored; do bash "$cluster" createdb "$dir" $db; done
where="host=$dir&port=$port"
if [ "$rtt" != 0 ]; then
  coproc PROXY { exec "$bin/delay-proxy" "$dir/.s.PGSQL.$port" "$rtt"; }
  proxy_pid=$PROXY_PID
  read -r _ proxy_port <&"${PROXY[0]}"
  where="host=127.0.0.1&port=$proxy_port&sslmode=disable"
fi
uri() { echo "postgresql:///$1?$where&user=$user"; }
export DBENGINE_CONFIG="$work/aliases.conf"
: >"$DBENGINE_CONFIG"
sql() { psql -X -q -v ON_ERROR_STOP=1 "$(uri "$1")" -c "$2" >/dev/null; }

# The data: table files made by the engine, filled by SQLite; their CSV as the engine writes it.
files="$work/files"
mkdir -p "$files" "$work/files-again" "$work/files-restored" "$work/peer-files"
"$dbengine" create "$files" NAIM.db "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT" >/dev/null
"$dbengine" create "$files" NALICH.DB "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY" \
  --index Naim=Naim >/dev/null
products=$((records / 100))
sqlite3 "$files/NAIM.db" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $products - 1)
  INSERT INTO NAIM SELECT 'Товар ' || i, i % 7 FROM n"
sqlite3 "$files/NALICH.DB" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $records)
  INSERT INTO NALICH SELECT 'Товар ' || (i % $products), 'Модель ' || i, i % 100, (i % 100000) * 0.25 FROM n"
"$dbengine" export "$files" NALICH.DB "$work/stock.csv"
"$dbengine" export "$files" NAIM.db "$work/products.csv"
# The tools' own tables, of the same columns and index.
sql peer 'CREATE TABLE naim (naim varchar(20) PRIMARY KEY, nsklad smallint);
  CREATE TABLE nalich (naim varchar(20), model varchar(50), kolvo smallint, zena float8);
  CREATE INDEX ON nalich (naim)'
peer_files() {
  rm -f "$work/peer-files/"*
  sqlite3 "$work/peer-files/NAIM.db" 'CREATE TABLE NAIM (Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT)'
  sqlite3 "$work/peer-files/NALICH.DB" 'CREATE TABLE NALICH (Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT,
    Zena CURRENCY); CREATE INDEX Naim ON NALICH (Naim)'
}

# The median of 3 timed runs of a command, each after its set-up (not timed).
median() {
  local setup=$1
  shift
  local times=()
  for _ in 1 2 3; do
    eval "$setup"
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/said" || { echo "failed: $*" >&2; cat "$work/said" >&2; exit 1; }
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}

row() { # operation, dbengine's set-up, dbengine's command, the tool's set-up, the tool's command
  local ours theirs
  ours=$(median "$2" sh -c "$3")
  theirs=$(median "$4" sh -c "$5")
  printf '| %s | %.2f | %.2f | %.1f |\n' "$1" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
}

bench=$(uri bench)
nalich_csv="SELECT \"Naim\", \"Model\", \"Kolvo\", \"Zena\" FROM \"NALICH\" ORDER BY \"dbe\$id\""
echo "$records stock records, $products products; round trip ${rtt} ms"
echo "| operation | dbengine s | tool s | ratio |"
echo "|---|---|---|---|"
row "copy files -> server vs sqlite3 -csv | psql \\copy" \
  "sql bench 'SET client_min_messages = warning; DROP TABLE IF EXISTS \"NAIM\", \"NALICH\"'" "'$dbengine' copy '$files' '$bench'" \
  "sql peer 'TRUNCATE naim, nalich'" \
  "sqlite3 -csv '$files/NAIM.db' 'SELECT * FROM NAIM' | psql -X -q '$(uri peer)' -c '\\copy naim FROM PSTDIN CSV' &&
   sqlite3 -csv '$files/NALICH.DB' 'SELECT * FROM NALICH' | psql -X -q '$(uri peer)' -c '\\copy nalich FROM PSTDIN CSV'"
row "export from the server vs psql \\copy (select) to" \
  ":" "'$dbengine' export '$bench' NALICH '$work/out.csv'" \
  ":" "psql -X -q '$bench' -c '\\copy ($nalich_csv) TO '\\''$work/out-peer.csv'\\'' CSV HEADER'"
pg_dump -Fc -f "$work/whole.dump" "$bench"
row "backup of the server vs pg_dump -Fc of the two tables" \
  "rm -rf '$work/back'" "'$dbengine' backup '$bench' '$work/back'" \
  ":" "pg_dump -Fc -t '\"NAIM\"' -t '\"NALICH\"' -f '$work/tables.dump' '$bench'"
row "copy server -> files vs psql \\copy | sqlite3 .import" \
  "rm -f '$work/files-again/'*" "'$dbengine' copy '$bench' '$work/files-again'" \
  "peer_files" \
  "psql -X -q '$bench' -c '\\copy (SELECT \"Naim\", \"NSklad\" FROM \"NAIM\") TO PSTDOUT CSV' |
     sqlite3 '$work/peer-files/NAIM.db' '.import --csv /dev/stdin NAIM' &&
   psql -X -q '$bench' -c '\\copy ($nalich_csv) TO PSTDOUT CSV' |
     sqlite3 '$work/peer-files/NALICH.DB' '.import --csv /dev/stdin NALICH'"
row "restore into an empty server database vs pg_restore -1" \
  "sql bench 'DROP DATABASE restored' && sql bench 'CREATE DATABASE restored'" \
  "'$dbengine' restore '$work/back' '$(uri restored)'" \
  "sql bench 'DROP DATABASE peer_restored' && sql bench 'CREATE DATABASE peer_restored'" \
  "pg_restore -1 -d '$(uri peer_restored)' '$work/whole.dump'"
row "import into the server vs psql \\copy from" \
  "sql bench 'TRUNCATE \"NALICH\"'" "'$dbengine' import '$bench' NALICH '$work/stock.csv'" \
  "sql peer 'TRUNCATE nalich'" "psql -X -q '$(uri peer)' -c '\\copy nalich FROM '\\''$work/stock.csv'\\'' CSV HEADER'"
row "import into the server vs psql \\copy into the engine's own table (its identity, indexes, trigger)" \
  "sql bench 'TRUNCATE \"NALICH\"'" "'$dbengine' import '$bench' NALICH '$work/stock.csv'" \
  "sql bench 'TRUNCATE \"NALICH\"'" \
  "psql -X -q '$bench' -c '\\copy \"NALICH\" (\"Naim\", \"Model\", \"Kolvo\", \"Zena\") FROM '\\''$work/stock.csv'\\'' CSV HEADER'"
row "import --update into the server (products) vs psql \\copy into a table and one UPDATE" \
  ":" "'$dbengine' import '$bench' NAIM '$work/products.csv' --update" \
  ":" "psql -X -q '$(uri peer)' -c 'CREATE TEMP TABLE u (naim varchar(20), nsklad smallint)' \
     -c '\\copy u FROM '\\''$work/products.csv'\\'' CSV HEADER' \
     -c 'UPDATE naim SET nsklad = u.nsklad FROM u WHERE naim.naim = u.naim'"
if [ "$rtt" = 0 ]; then
  row "export from files vs sqlite3 .mode csv" \
    ":" "'$dbengine' export '$files' NALICH.DB '$work/out-files.csv'" \
    ":" "sqlite3 -csv -header '$files/NALICH.DB' 'SELECT * FROM NALICH' > '$work/out-files-peer.csv'"
  row "restore into files vs sqlite3 .restore" \
    "rm -f '$work/files-restored/'*" "'$dbengine' restore '$work/back' '$work/files-restored'" \
    "rm -f '$work/peer-files/'*" \
    "sqlite3 '$work/peer-files/NAIM.db' '.restore $work/back/NAIM.db' &&
     sqlite3 '$work/peer-files/NALICH.DB' '.restore $work/back/NALICH.DB'"
fi
