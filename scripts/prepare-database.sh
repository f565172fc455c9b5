#!/usr/bin/env bash
# Prepares the default database with the admin command ($DBENGINE, default build/bin/dbengine):
# defines the alias FIRMA for $XDG_DATA_HOME/sklad/FIRMA when it is not defined, and creates the
# program's two tables there, filled from the demo records, when they are absent. Tables that
# exist are never touched.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dbengine=${DBENGINE:-$root/build/bin/dbengine}

if ! directory=$("$dbengine" alias FIRMA 2>/dev/null); then
  directory=${XDG_DATA_HOME:-$HOME/.local/share}/sklad/FIRMA
  "$dbengine" alias FIRMA "$directory"
fi
case "$directory" in
  /*) mkdir -p "$directory" ;;
esac

# create_table TABLE COLUMNS CSV [CREATE OPTIONS...]
create_table() {
  local table=$1 columns=$2 csv=$3
  shift 3
  if "$dbengine" describe FIRMA "$table" >/dev/null 2>&1; then
    echo "$table is there already; left as it is."
    return
  fi
  "$dbengine" create FIRMA "$table" "$columns" "$@"
  "$dbengine" import FIRMA "$table" "$csv"
}

create_table NAIM.db "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT" "$root/demo/NAIM.csv"
create_table NALICH.DB "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY" \
  "$root/demo/NALICH.csv" --index Naim=Naim
echo "The database FIRMA is in $directory."
