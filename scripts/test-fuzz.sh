#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang in a tree of their
# own (build-fuzz/) and runs each from its seed corpus for a bounded time
# ($FUZZ_SECONDS, 30 by default). A crash, a sanitizer report or a broken
# invariant fails the run; the input that did it is left in build-fuzz/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-30}
harnesses=(csv_reader csv_round_trip field_text column_definitions)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKLAD_FUZZ=ON \
  -DSKLAD_WITH_UI=OFF -DSKLAD_BUILD_TESTS=OFF -DSKLAD_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${harnesses[@]/#/fuzz_}"

failed=0
for harness in "${harnesses[@]}"; do
  corpus="$build/corpus/$harness"
  mkdir -p "$corpus"
  cp -n "$root/tests/fuzz/corpus/$harness/"* "$corpus/" 2>/dev/null || true
  echo "fuzz: $harness for ${seconds}s"
  if ! (cd "$build" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "./bin/fuzz_$harness" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
        "$corpus" 2>"$build/fuzz_$harness.log"); then
    tail -40 "$build/fuzz_$harness.log" >&2
    failed=1
  fi
  grep -E "stat::number_of_executed_units" "$build/fuzz_$harness.log" || true
done
exit "$failed"
