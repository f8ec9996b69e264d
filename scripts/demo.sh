#!/usr/bin/env bash
# Installs what is needed, builds, starts the local provider and the SIP rig, then the softphone against them.
#   demo.sh [--upgrade]   with --upgrade the provider offers the build's next version as an optional upgrade
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
upgrade=no
if [ "${1:-}" = "--upgrade" ]; then
  upgrade=yes
elif [ -n "${1:-}" ]; then
  echo "usage: scripts/demo.sh [--upgrade]" >&2
  exit 2
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

"$root/scripts/provider-start.sh"
state="${XDG_DATA_HOME:-$HOME/.local/share}/quorvane-provider"
"$root/tools/rig/start.sh" "$state/rig" "$state/provider.db" "$root/build"

# The provider offers an upgrade only when asked to: the build packs this version and the next, both signed.
provider=("$root/build/tools/provider/quorvane-provider")
current="$(sed -n 's/^QUORVANE_VERSION:STRING=//p' "$root/build/CMakeCache.txt")"
installed="${XDG_DATA_HOME:-$HOME/.local/share}/Quorvane/program/quorvane"
if [ "$upgrade" = yes ]; then
  next="$(find "$root/build/upgrade" -maxdepth 1 -name 'quorvane-*.run' -printf '%f\n' | sed 's/^quorvane-//;s/\.run$//' |
    sort -V | tail -1)"
  "${provider[@]}" set --db "$state/provider.db" latest_version "$next"
  "${provider[@]}" set --db "$state/provider.db" downloads "https://localhost:18443/downloads/quorvane-$next.run"
  echo "The provider offers version $next as an optional upgrade: answer Yes; it installs into $(dirname "$installed")"
  echo "and starts from there."
else
  "${provider[@]}" set --db "$state/provider.db" latest_version "$current"
  "${provider[@]}" set --db "$state/provider.db" downloads ""
fi
# The softphone needs a sound server. Without a desktop one (a server or a container), a private one plays to
# a silent speaker and hears a steady tone.
sound_pid=""
if ! pactl info > /dev/null 2>&1; then
  sound_dir="$(mktemp -d)"
  "$root/tools/rig/sound-server.sh" "$sound_dir" &
  sound_pid=$!
  export PULSE_SERVER="unix:$sound_dir/native"
  for _ in $(seq 1 100); do [ -S "$sound_dir/native" ] && break; sleep 0.05; done
  echo "No sound server found: started a private one (silent speaker, a tone as the microphone): PULSE_SERVER=$PULSE_SERVER"
fi
stop_all() {
  "$root/tools/rig/stop.sh" "$state/rig"
  "$root/scripts/provider-stop.sh"
  if [ -n "$sound_pid" ]; then kill "$sound_pid" 2>/dev/null || true; fi
}
trap stop_all EXIT
echo "Log in with account 1001 and PIN 1234 (or 1002 and PIN 4321)."
echo "Dial 9000 for the echo test (9001 answers without echo); scripts/demo-call.sh makes 1002 call 1001."

# The deployment settings made in the build folder point at the local provider and trust its test CA.
export XDG_CONFIG_DIRS="$root/build/deploy/xdg"
app=("$root/build/src/quorvane")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Quorvane on a virtual X display (xvfb-run)."
  app=(xvfb-run -a -s "-screen 0 1280x1024x24" "${app[@]}")
fi
echo "Starting Quorvane. Its day log and settings are in ~/.local/share/Quorvane and ~/.config/Quorvane."
"${app[@]}"
# After an upgrade the installed program runs on: the provider and the rig stay until it ends too.
if [ "$upgrade" = yes ]; then
  running_installed() {
    for exe in /proc/[0-9]*/exe; do
      [ "$(readlink "$exe" 2>/dev/null)" = "$installed" ] && return 0
    done
    return 1
  }
  for _ in $(seq 1 20); do running_installed && break; sleep 0.5; done
  while running_installed; do sleep 1; done
fi
