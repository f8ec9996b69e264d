#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test with CTest.
#   test.sh             the normal build
#   test.sh --sanitize  a separate build under AddressSanitizer and UndefinedBehaviorSanitizer
#   test.sh --tsan      a separate build under ThreadSanitizer, running the tests of the media threads
#   test.sh --fuzz      a separate clang build of the fuzz targets, each run for FUZZ_SECONDS (default 60)
#                       over its seed corpus (fuzz/corpus); a finding fails the run and is kept in build-fuzz
#   --no-deps           (after the others) skips installing the packages, for the edit-build-test loop
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[[ " $* " == *" --no-deps "* ]] || "$root/scripts/install-deps.sh"
labels=()

if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-sanitize"
  "$root/scripts/build.sh" sanitize
  # The leak check does not follow the dynamically loaded libraries' thread-local blocks: the engine's libraries
  # load and unload others (the NSS libraries, again and again), which leaves stale entries in the tables of
  # threads that ran before (the sound server's connection), and reading them crashed the checker at exit.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
elif [ "${1:-}" = "--tsan" ]; then
  build="$root/build-tsan"
  "$root/scripts/build.sh" tsan
  export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:detect_deadlocks=0:die_after_fork=0:ignore_noninstrumented_modules=1"
  labels=(-L media_thread)
elif [ "${1:-}" = "--fuzz" ]; then
  build="$root/build-fuzz"
  "$root/scripts/build.sh" fuzz
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export QT_QPA_PLATFORM=offscreen
  findings="$build/fuzz-findings"
  mkdir -p "$findings"
  failed=0
  for target in datagram_open sip_relay xml_answers scrambler settings; do
    corpus="$(mktemp -d)"
    echo "fuzzing $target for ${FUZZ_SECONDS:-60} s"
    if ! "$build/fuzz/fuzz_$target" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
      -artifact_prefix="$findings/$target-" "$corpus" "$root/fuzz/corpus/$target"; then
      echo "fuzz target $target found a fault; the input is in $findings"
      failed=1
    fi
    rm -rf "$corpus"
  done
  exit $failed
else
  build="$root/build"
  "$root/scripts/build.sh"
fi
# The voice on PipeWire's service is run by hand (ctest -L pipewire) for now.
[ ${#labels[@]} -eq 0 ] && labels=(-LE pipewire)
cd "$build"
# As many tests at a time as the machine has cores (the system tests side by side only where each may have a
# network of its own: tests/CMakeLists.txt).
ctest --output-on-failure --timeout 300 --parallel "$(nproc)" "${labels[@]}"
