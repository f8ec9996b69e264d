#!/usr/bin/env bash
# Runs a private PulseAudio sound server in the foreground, for the tests and for the demo on a machine
# without a desktop sound server. Its socket is FOLDER/native (PULSE_SERVER=unix:FOLDER/native); nothing
# faces the network.
#   sound-server.sh FOLDER [--pipewire]
# With --pipewire the server is PipeWire's PulseAudio service (pipewire, wireplumber and pipewire-pulse), as on
# most of today's desktops, with the same devices; its service has no tone generator, so that its microphone
# says only what is played into quorvane_mic_feed.
# Its devices:
#   "Quorvane Speaker"   the default speaker, a null sink (what it plays is read from quorvane_speaker.monitor)
#   "Quorvane Headset"   a second speaker, a null sink
#   "Sine source at 440 Hz"  the default microphone, a steady tone (a tone played into the sink
#                            quorvane_mic_feed, heard as a microphone in the small steady blocks a sound card
#                            gives; the server's own sine source hands out two seconds at a time)
#   "Quorvane Voice"     a microphone that says what is played into the sink quorvane_voice_feed
set -euo pipefail
folder="${1:?usage: sound-server.sh FOLDER [--pipewire]}"
mkdir -p "$folder"
chmod 700 "$folder"
devices() {
  cat <<PA
load-module module-null-sink sink_name=quorvane_speaker sink_properties=device.description="Quorvane\ Speaker"
load-module module-null-sink sink_name=quorvane_headset sink_properties=device.description="Quorvane\ Headset"
load-module module-null-sink sink_name=quorvane_mic_feed sink_properties=device.description="Quorvane\ Microphone\ Feed"
load-module module-sine sink=quorvane_mic_feed frequency=440
load-module module-remap-source master=quorvane_mic_feed.monitor source_name=quorvane_mic source_properties=device.description="Sine\ source\ at\ 440\ Hz"
load-module module-null-sink sink_name=quorvane_voice_feed sink_properties=device.description="Quorvane\ Voice\ Feed"
load-module module-remap-source master=quorvane_voice_feed.monitor source_name=quorvane_voice source_properties=device.description="Quorvane\ Voice"
set-default-sink quorvane_speaker
set-default-source quorvane_mic
PA
}
# Its state and cookie stay in the folder, not in the user's home.
export HOME="$folder" XDG_RUNTIME_DIR="$folder" XDG_CONFIG_HOME="$folder" PULSE_RUNTIME_PATH="$folder"

if [ "${2:-}" = "--pipewire" ]; then
  # The service's own socket stays out of sight until the devices are there: FOLDER/native is then made a
  # link to it, as the clients wait for that name.
  export XDG_STATE_HOME="$folder" PIPEWIRE_RUNTIME_DIR="$folder" PULSE_RUNTIME_PATH="$folder/service"
  mkdir -p "$folder/service"
  pids=()
  # Ended with the script: each server by the process id it was started with.
  trap 'kill "${pids[@]}" 2>/dev/null; wait; exit 0' TERM INT EXIT
  # The session manager wants a session bus: one of its own.
  dbus-daemon --session --nofork --nopidfile --print-address=3 3> "$folder/bus" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$folder/bus" ] && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$folder/bus")"
  export DBUS_SESSION_BUS_ADDRESS
  pipewire > "$folder/server.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$folder/pipewire-0" ] && break; sleep 0.05; done
  wireplumber >> "$folder/server.log" 2>&1 &
  pids+=($!)
  pipewire-pulse >> "$folder/server.log" 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$folder/service/native"
  for _ in $(seq 100); do pactl info > /dev/null 2>&1 && break; sleep 0.05; done
  # Read without -r, a description's escaped space stays inside its argument.
  # shellcheck disable=SC2162
  devices | grep -v module-sine | while read -a command; do
    pactl "${command[@]}" > /dev/null
  done
  ln -s "$folder/service/native" "$folder/native"
  wait
  exit 0
fi

{ echo "load-module module-native-protocol-unix socket=$folder/native auth-anonymous=1"; devices; } > "$folder/server.pa"
exec pulseaudio -n -F "$folder/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --log-target=file:"$folder/server.log" --log-level=notice
