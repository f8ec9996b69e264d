#!/usr/bin/env bash
# Configures and builds Quorvane into a build folder: build.sh [build-dir] [extra cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DQUORVANE_WERROR=ON "$@"
cmake --build "$build" --parallel "$(nproc)"
