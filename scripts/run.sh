#!/usr/bin/env bash
# Sets up a fresh machine and starts Sklad: installs what the build needs, builds,
# prepares the default database and starts the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
DBENGINE="$root/build/bin/dbengine" bash "$root/scripts/prepare-database.sh"

if [ -x "$root/build/bin/sklad" ]; then
  exec "$root/build/bin/sklad"
fi
echo "The database is prepared, but the program build/bin/sklad has not been built yet."
