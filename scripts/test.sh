#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test with CTest.
#   test.sh             the normal build
#   test.sh --sanitize  a separate build under AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-sanitize"
  BUILD_TYPE=Debug "$root/scripts/build.sh" "$build" -DQUORVANE_SANITIZE=ON
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  build="$root/build"
  "$root/scripts/build.sh" "$build"
fi
cd "$build"
ctest --output-on-failure --timeout 300
