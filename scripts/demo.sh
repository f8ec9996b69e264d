#!/usr/bin/env bash
# Installs what is needed, builds, and starts the softphone with the local deployment settings.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

export XDG_CONFIG_DIRS="$root/deploy/xdg"
app=("$root/build/src/quorvane")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Quorvane on a virtual X display (xvfb-run)."
  app=(xvfb-run -a -s "-screen 0 1280x1024x24" "${app[@]}")
fi
echo "Starting Quorvane. Its day log and settings are in ~/.local/share/Quorvane and ~/.config/Quorvane."
exec "${app[@]}"
