#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang in a tree of their
# own (build-fuzz/) and runs each from its seed corpus for a bounded time
# ($FUZZ_SECONDS, 30 by default), as many side by side as there are
# processors. A crash, a sanitizer report or a broken invariant fails the
# run; the input that did it is left in build-fuzz/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-30}
harnesses=(csv_reader csv_round_trip field_text column_definitions)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKLAD_FUZZ=ON \
  -DSKLAD_WITH_UI=OFF -DSKLAD_BUILD_TESTS=OFF -DSKLAD_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${harnesses[@]/#/fuzz_}"

# One harness's run; its status is left in fuzz_<harness>.status.
fuzz() { # harness
  local harness=$1 corpus="$build/corpus/$1" status=0
  mkdir -p "$corpus"
  cp -n "$root/tests/fuzz/corpus/$harness/"* "$corpus/" 2>/dev/null || true
  (cd "$build" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "./bin/fuzz_$harness" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    "$corpus" 2>"$build/fuzz_$harness.log") || status=$?
  echo "$status" >"$build/fuzz_$harness.status"
}

# The harnesses run side by side, one lane of them to a processor.
lanes=$(nproc)
rm -f "$build"/fuzz_*.status
for ((lane = 0; lane < lanes; lane++)); do
  (for ((i = lane; i < ${#harnesses[@]}; i += lanes)); do fuzz "${harnesses[$i]}"; done) &
done
for harness in "${harnesses[@]}"; do echo "fuzz: $harness for ${seconds}s"; done
wait

failed=0
for harness in "${harnesses[@]}"; do
  if [ "$(cat "$build/fuzz_$harness.status" 2>/dev/null)" != 0 ]; then
    echo "fuzz: $harness failed" >&2
    tail -40 "$build/fuzz_$harness.log" >&2
    failed=1
  fi
  grep -E "stat::number_of_executed_units" "$build/fuzz_$harness.log" || true
done
exit "$failed"
