#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quorvane needs.
set -euo pipefail

packages=(
  # toolchain; clang and its libFuzzer for the fuzz targets
  build-essential cmake ninja-build pkg-config clang-format clang libclang-rt-14-dev
  # application
  qt6-base-dev qt6-svg-dev qtkeychain-qt6-dev libqt6sql6-sqlite libgl-dev tzdata
  # the Wayland platform, so that the program runs natively in a Wayland session
  qt6-wayland
  # service API client and the local provider
  libpugixml-dev libcpp-httplib-dev libssl-dev libsqlite3-dev openssl
  # sounds, voice engine, its cipher, and the SIP rig (registrar and proxy, media relay, far end)
  qt6-multimedia-dev libpulse-dev liblinphone-dev libsodium-dev kamailio kamailio-sqlite-modules rtpengine-daemon sip-tester
  # a private sound server for the tests and the demo: a silent speaker and a tone as the microphone
  pulseaudio pulseaudio-utils
  # PipeWire's PulseAudio service, which most desktops run today: the voice is tested on it too
  pipewire pipewire-pulse wireplumber
  # a plain SIP phone on the rig, the far end of the calls that must be heard both ways (a test peer, never
  # linked)
  baresip
  # the voice benchmark's bad networks: a network namespace of its own whose firewall queues the media to a
  # program that loses, delays and reorders it
  iproute2 iptables libnetfilter-queue-dev
  # tests and screenshots: offscreen and X virtual frame buffer, session bus for the keyring and the tray
  xvfb xauth dbus-x11 dbus-daemon procps
  # another start of the program holding the address book's write lock, as the contacts test plays it
  sqlite3
  # a headless Wayland compositor for the test of the program on Wayland
  weston
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
