#!/usr/bin/env bash
# Starts the SIP rig on loopback: the registrar and proxy (Kamailio) on 127.0.0.1:45060 and :45066, two
# encryption servers on :45062 and :45064 in front of it, and the media relay (rtpengine) behind them.
#   start.sh STATE_DIR PROVIDER_DB [BUILD_DIR]
set -euo pipefail
state="$1"
db="$2"
here="$(cd "$(dirname "$0")" && pwd)"
build="${3:-$here/../../build}"
mkdir -p "$state"
# The rig's ports are fixed: the servers of a rig that was never stopped (an aborted run) would keep them. The
# last rig started by this user in this network (tests run side by side, each in a network of its own) is
# recorded, and stopped by the process ids it recorded itself.
network="$(readlink /proc/self/ns/net | tr -cd 0-9)"
registry="$HOME/.cache/quorvane-rig-state-$network"
mkdir -p "$HOME/.cache"
if [ -f "$registry" ] && [ -d "$(cat "$registry")" ]; then
  "$here/stop.sh" "$(cat "$registry")" >/dev/null 2>&1 || true
fi
"$here/stop.sh" "$state" >/dev/null 2>&1 || true
echo "$state" > "$registry"

# The media relay: rtpengine in user space with two sides. Its sealed side on 127.0.0.5 announces the
# encryption servers' media address 127.0.0.3, where the first encryption server relays the sealed media to
# it; its plain side on 127.0.0.4 faces SIP phones, trunks and the far end, which speak without an
# encryption server. The registrar gives each leg of a call the side it comes from.
rtpengine --interface='sealed/127.0.0.5!127.0.0.3' --interface=plain/127.0.0.4 --listen-ng=127.0.0.1:22222 --port-min=41000 --port-max=41099 \
  --table=-1 --foreground --log-stderr --pidfile="$state/rtpengine.pid" > "$state/rtpengine.log" 2>&1 &

# The provider keeps the registrar's call accounting beside its database, in a file the registrar alone writes.
case "$db" in
  *.db) accounting="${db%.db}-acc.db" ;;
  *) accounting="$db-acc.db" ;;
esac
sed -e "s|@SIP_PORT_1@|45060|; s|@SIP_PORT_2@|45066|; s|@PROVIDER_DB@|$db|; s|@RTPENGINE_PORT@|22222|" \
  -e "s|@ACCOUNTING_DB@|$accounting|" \
  -e "s|@FAR_END@|127.0.0.6:45070|" \
  "$here/kamailio.cfg.in" > "$state/kamailio.cfg"
kamailio -f "$state/kamailio.cfg" -w "$state" -DD -E > "$state/kamailio.log" 2>&1 &
echo $! > "$state/kamailio.pid"

"$here/gateway.sh" "$state" "$build" 45062 --media 127.0.0.3:41000-41099 --media-relay 127.0.0.5
"$here/gateway.sh" "$state" "$build" 45064

# The answering far end of the test numbers on 127.0.0.6: it echoes the media it gets and logs the SIP
# messages it sees (the digits sent as SIP INFO among them).
sipp -sf "$here/far_end.xml" -i 127.0.0.6 -p 45070 -mi 127.0.0.6 -mp 45080 -rtp_echo -nostdin -bg \
  -trace_msg -message_file "$state/far-end-messages.log" -trace_err -error_file "$state/far-end-errors.log" \
  > "$state/far-end.log" 2>&1 || true
sed -n 's/.*PID=\[\([0-9]*\)\].*/\1/p' "$state/far-end.log" > "$state/far-end.pid"

# Up once the registrar answers: its log names its listening sockets.
for _ in $(seq 50); do
  grep -q "udp: 127.0.0.1 \[127.0.0.1\]:45066" "$state/kamailio.log" 2>/dev/null && break
  sleep 0.1
done
sleep 0.3
echo "SIP rig: registrar 127.0.0.1:45060 and :45066, encryption servers 127.0.0.1:45062 and :45064," \
  "answering far end of the numbers 9000-9009 on 127.0.0.6:45070"
