#!/usr/bin/env bash
# Stops the SIP rig started by start.sh STATE_DIR.
set -u
state="$1"
for pidfile in "$state"/*.pid; do
  [ -f "$pidfile" ] || continue
  kill "$(cat "$pidfile")" 2>/dev/null || true
  rm -f "$pidfile"
done
# Kamailio's children follow their main process; make sure none keeps the ports.
pkill -f "kamailio -f $state/kamailio.cfg" 2>/dev/null || true
pkill -f "rtpengine.*--pidfile=$state/rtpengine.pid" 2>/dev/null || true
# The far end's port is fixed: a far end left behind by an aborted run would keep it.
pkill -f "sipp -sf .*/far_end.xml -i 127.0.0.6" 2>/dev/null || true
exit 0
