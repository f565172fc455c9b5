#!/usr/bin/env bash
# Configures and builds the whole tree with Ninja, RelWithDebInfo, one job per processor.
# The build directory is $BUILD_DIR (default build/); further arguments go to cmake's configure.
# $BUILD_TARGETS, when set, names the only targets built (e.g. "sklad dbengine-tool").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
# shellcheck disable=SC2086 # the targets are words
cmake --build "$build" -j"$(nproc)" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
