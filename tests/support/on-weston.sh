#!/usr/bin/env bash
# Runs a test program on a headless weston of its own (its own runtime folder and socket) on the Qt Wayland
# platform, with a session bus of its own named in QUORVANE_TEST_SESSION_BUS; both end with the test, by the
# process ids this script started.
#   on-weston.sh PROGRAM [ARGS...]
set -euo pipefail
runtime="$(mktemp -d)"
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket=quorvane-test --idle-time=0 \
  --width=1600 --height=1200 > "$runtime/weston.log" 2>&1 &
weston_pid=$!
dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" > /dev/null 2>&1 &
bus_pid=$!
stop_servers() {
  kill "$weston_pid" "$bus_pid" 2>/dev/null || true
  wait "$weston_pid" "$bus_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap stop_servers EXIT
for _ in $(seq 1 100); do [ -S "$runtime/quorvane-test" ] && [ -S "$runtime/bus" ] && break; sleep 0.05; done
if [ ! -S "$runtime/quorvane-test" ]; then
  echo "weston did not start:" >&2
  cat "$runtime/weston.log" >&2
  exit 1
fi
# An absolute socket path: the test gives itself a runtime folder of its own.
WAYLAND_DISPLAY="$runtime/quorvane-test" QT_QPA_PLATFORM=wayland QUORVANE_TEST_SESSION_BUS="unix:path=$runtime/bus" "$@"
