#!/usr/bin/env bash
# The program read through the desktop's accessibility bus as a screen reader reads it: on a
# small database of its own, started and read by screen_reader.py on a desktop of its own.
# Exits 77 (skipped) with a message when the bus or the reader's module is missing.
# Usage: screen_reader_test.sh BIN_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python=/usr/bin/python3 # the system's Python, which holds the desktop's accessibility module

if ! "$python" -c 'import pyatspi' 2>/dev/null; then
  echo "SKIPPED: python3-pyatspi is not installed" >&2
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/FIRMA"
echo "FIRMA=$work/FIRMA" >"$work/aliases.conf"
export DBENGINE_CONFIG=$work/aliases.conf
printf 'Naim,NSklad\nАрбуз,1\nБанан,2\nВишня,3\n' >"$work/products.csv"
printf 'Naim,Model,Kolvo,Zena\nВишня,В1,3,30\nАрбуз,А1,1,10\nБанан,Б1,2,20\n' >"$work/stock.csv"
if ! {
  "$bin/dbengine" create FIRMA NAIM.db "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT" &&
    "$bin/dbengine" import FIRMA NAIM.db "$work/products.csv" &&
    "$bin/dbengine" create FIRMA NALICH.DB "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY" \
      --index Naim=Naim &&
    "$bin/dbengine" import FIRMA NALICH.DB "$work/stock.csv"
} >"$work/prepare.log" 2>&1; then
  cat "$work/prepare.log" >&2
  echo "FAILED: the database could not be prepared" >&2
  exit 1
fi

# The Russian regional formats, where the price box shows an amount other than its edit form.
locale=C.UTF-8
locale -a 2>/dev/null | grep -qx ru_RU.utf8 && locale=ru_RU.UTF-8
cd "$work" && LC_ALL=$locale "$here/with-accessibility-bus.sh" "$python" "$here/screen_reader.py" "$bin/sklad"
