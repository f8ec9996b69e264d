#!/usr/bin/env bash
# Starts one encryption server of the rig, or starts it again (a restart the client must get over):
#   gateway.sh STATE_DIR BUILD_DIR PORT [OPTIONS...]
# The options of the first start are kept in the state folder; a start without options reuses them.
set -euo pipefail
state="$1"
build="$2"
port="$3"
shift 3
pidfile="$state/gateway-$port.pid"
argsfile="$state/gateway-$port.args"
if [ $# -gt 0 ]; then
  printf '%s\n' "$@" > "$argsfile"
elif [ -f "$argsfile" ]; then
  mapfile -t saved < "$argsfile"
  set -- "${saved[@]}"
fi
if [ -f "$pidfile" ]; then
  old="$(cat "$pidfile")"
  kill "$old" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$old" 2>/dev/null || break; sleep 0.05; done
fi
"$build/tools/gateway/quorvane-gateway" --listen "127.0.0.1:$port" --sip 127.0.0.1:45060 \
  --deployment "$build/deploy/xdg/Quorvane/Quorvane.conf" --server-key "$build/test-ca/gateway.key" "$@" >> "$state/gateway-$port.log" 2>&1 &
echo $! > "$pidfile"
