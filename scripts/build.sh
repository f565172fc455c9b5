#!/usr/bin/env bash
# Configures and builds the whole tree with Ninja, RelWithDebInfo, one job per processor.
# The build directory is $BUILD_DIR (default build/); further arguments go to cmake's configure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j"$(nproc)"
