#!/usr/bin/env bash
# Configures and builds Quorvane with one of the project's presets (CMakePresets.json): build.sh [PRESET]
#   default   build/           the program, its tools and tests (warnings are errors)
#   sanitize  build-sanitize/  the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      build-tsan/      the same under ThreadSanitizer
#   fuzz      build-fuzz/      the fuzz targets (clang)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-default}"
cd "$root"
cmake --preset "$preset"
cmake --build --preset "$preset" --parallel "$(nproc)"
