#!/usr/bin/env bash
# While the demo runs: the second demo account (1002) calls the first (1001) through the SIP rig, so the call
# rings in the softphone's incoming-call window. Answered, it lasts the given seconds (default 20).
#   scripts/demo-call.sh [SECONDS] [ACCOUNT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
account="${2:-1001}"
exec sipp 127.0.0.1:45060 -sf "$root/tools/rig/caller.xml" -s "$account" -key caller 1002 -au 1002 -ap 4321 \
  -i 127.0.0.7 -p 45076 -mi 127.0.0.7 -mp 45096 -m 1 -d "$((seconds * 1000))" -timeout 60s -nostdin
