#!/usr/bin/env bash
# Starts the SIP rig on loopback: the registrar and proxy (Kamailio) on 127.0.0.1:45060 and :45066, and two
# encryption servers on :45062 and :45064 in front of it.
#   start.sh STATE_DIR PROVIDER_DB [BUILD_DIR]
set -euo pipefail
state="$1"
db="$2"
here="$(cd "$(dirname "$0")" && pwd)"
build="${3:-$here/../../build}"
deployment="$build/deploy/xdg/Quorvane/Quorvane.conf"
mkdir -p "$state"
"$here/stop.sh" "$state" >/dev/null 2>&1 || true

sed -e "s|@SIP_PORT_1@|45060|; s|@SIP_PORT_2@|45066|; s|@PROVIDER_DB@|$db|" "$here/kamailio.cfg.in" > "$state/kamailio.cfg"
kamailio -f "$state/kamailio.cfg" -P "$state/kamailio.pid" -w "$state" -DD -E > "$state/kamailio.log" 2>&1 &

for port in 45062 45064; do
  "$build/tools/gateway/quorvane-gateway" --listen "127.0.0.1:$port" --sip 127.0.0.1:45060 \
    --deployment "$deployment" > "$state/gateway-$port.log" 2>&1 &
  echo $! > "$state/gateway-$port.pid"
done

# Up once the registrar answers: its log names its listening sockets.
for _ in $(seq 50); do
  grep -q "udp: 127.0.0.1 \[127.0.0.1\]:45066" "$state/kamailio.log" 2>/dev/null && break
  sleep 0.1
done
sleep 0.3
echo "SIP rig: registrar 127.0.0.1:45060 and :45066, encryption servers 127.0.0.1:45062 and :45064"
