#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every test headless; then builds a second
# tree with AddressSanitizer and UndefinedBehaviorSanitizer (without the widgets) and runs the
# engine, data and admin-command tests in it. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

bash "$root/scripts/install-deps.sh"

bash "$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs" --timeout 300

BUILD_DIR="$root/build-asan" bash "$root/scripts/build.sh" -DSKLAD_SANITIZE=ON -DSKLAD_WITH_UI=OFF
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$root/build-asan" -L '^(engine|data|tools)$' --output-on-failure -j"$jobs" --timeout 600
