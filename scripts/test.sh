#!/usr/bin/env bash
# Installs what the build needs, builds with warnings as errors, and runs every test headless;
# then builds a second tree with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test in it too, the widgets and the program offscreen, the server's tests against a throw-away
# server of its own. Both test runs happen even when the first fails; the exit status is non-zero
# when anything failed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
failed=0

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/test-format.sh" || failed=1

bash "$root/scripts/build.sh" -DSKLAD_WERROR=ON
# The storage tests run once per driver: with-postgres.sh gives them a throw-away server.
bash "$root/scripts/with-postgres.sh" ctest --test-dir "$root/build" --output-on-failure -j"$jobs" --timeout 300 \
  | tee "$root/build/ctest.log" || failed=1
echo "Skipped tests: $(grep -c '(Skipped)' "$root/build/ctest.log" || true) (each says what it lacks)."
bash "$root/scripts/test-package.sh" || failed=1
bash "$root/scripts/test-attacks.sh" "$root/build" || failed=1

BUILD_DIR="$root/build-asan" bash "$root/scripts/build.sh" -DSKLAD_SANITIZE=ON -DSKLAD_WERROR=ON \
  -DSKLAD_WITH_UI=ON -DSKLAD_BUILD_BENCHMARKS=OFF
(
  # The sanitizer's dlopen stands between the program and the engine, so the
  # program's own RUNPATH is not searched: name the engine's folder outright.
  export LD_LIBRARY_PATH="$root/build-asan/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  bash "$root/scripts/with-postgres.sh" ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs" --timeout 600
) || failed=1

if [ "$failed" -ne 0 ]; then
  echo "Some tests failed." >&2
  exit 1
fi
echo "All tests passed."
