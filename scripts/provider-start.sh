#!/usr/bin/env bash
# Starts the local provider in the background on https://localhost:18443, :18444 and :18445 and prints the
# demo accounts. Its database and log live in ~/.local/share/quorvane-provider. It serves the build's signed
# installers under /downloads/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
state="${XDG_DATA_HOME:-$HOME/.local/share}/quorvane-provider"
mkdir -p "$state"
if [ -f "$state/provider.pid" ] && kill -0 "$(cat "$state/provider.pid")" 2>/dev/null; then
  echo "The local provider already runs (pid $(cat "$state/provider.pid"))."
  exit 0
fi
"$build/tools/provider/quorvane-provider" serve --db "$state/provider.db" \
  --cert "$build/test-ca/server.pem" --key "$build/test-ca/server.key" --ports 18443,18444,18445 \
  --deployment "$build/deploy/xdg/Quorvane/Quorvane.conf" --downloads "$build/upgrade" > "$state/provider.log" 2>&1 &
echo $! > "$state/provider.pid"
for _ in $(seq 50); do
  grep -q "Demo accounts" "$state/provider.log" 2>/dev/null && break
  sleep 0.1
done
cat "$state/provider.log"
