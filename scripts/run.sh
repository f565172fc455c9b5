#!/usr/bin/env bash
# Sets up a fresh machine and starts Sklad: installs what the build needs, builds the two
# programs (not the tests or benchmarks), prepares the user's database and starts the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh"
BUILD_TARGETS="sklad dbengine-tool" bash "$root/scripts/build.sh"
# Defines FIRMA for the user's own folder when it is not defined, and makes the two tables
# there with the demonstration records when they are absent; tables that exist stay as they are.
"$root/build/bin/dbengine" init FIRMA --demo
exec "$root/build/bin/sklad"
