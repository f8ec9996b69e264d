#!/usr/bin/env bash
# Stops the local provider started by provider-start.sh.
set -euo pipefail
state="${XDG_DATA_HOME:-$HOME/.local/share}/quorvane-provider"
if [ -f "$state/provider.pid" ]; then
  kill "$(cat "$state/provider.pid")" 2>/dev/null || true
  rm -f "$state/provider.pid"
  echo "The local provider has stopped."
fi
