#!/usr/bin/env bash
# Stops the SIP rig started by start.sh STATE_DIR: every server it started, by the process ids it recorded.
set -u
state="$1"
# The record of this network's last rig (start.sh) goes with it.
registry="$HOME/.cache/quorvane-rig-state-$(readlink /proc/self/ns/net | tr -cd 0-9)"
if [ -f "$registry" ] && [ "$(cat "$registry")" = "$state" ]; then rm -f "$registry"; fi
pids=()
for pidfile in "$state"/*.pid; do
  [ -f "$pidfile" ] || continue
  pid="$(cat "$pidfile")"
  rm -f "$pidfile"
  [ -n "$pid" ] || continue
  # Kamailio's workers are its children; they go with it, or after it.
  children="$(pgrep -P "$pid" 2>/dev/null || true)"
  pids+=("$pid" $children)
done
[ ${#pids[@]} -gt 0 ] || exit 0
kill "${pids[@]}" 2>/dev/null || true
for _ in $(seq 60); do
  alive=0
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
  [ $alive -eq 0 ] && exit 0
  sleep 0.05
done
kill -9 "${pids[@]}" 2>/dev/null || true
exit 0
