#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test with CTest.
#   test.sh             the normal build
#   test.sh --sanitize  a separate build under AddressSanitizer and UndefinedBehaviorSanitizer
#   test.sh --tsan      a separate build under ThreadSanitizer, running the tests of the media threads
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
labels=()

if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-sanitize"
  BUILD_TYPE=Debug "$root/scripts/build.sh" "$build" -DQUORVANE_SANITIZE=ON
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
elif [ "${1:-}" = "--tsan" ]; then
  build="$root/build-tsan"
  BUILD_TYPE=Debug "$root/scripts/build.sh" "$build" -DQUORVANE_TSAN=ON
  export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:detect_deadlocks=0:die_after_fork=0:ignore_noninstrumented_modules=1"
  labels=(-L media_thread)
else
  build="$root/build"
  "$root/scripts/build.sh" "$build"
fi
cd "$build"
ctest --output-on-failure --timeout 300 "${labels[@]}"
