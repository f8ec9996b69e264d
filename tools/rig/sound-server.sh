#!/usr/bin/env bash
# Runs a private PulseAudio sound server in the foreground, for the tests and for the demo on a machine
# without a desktop sound server. Its socket is FOLDER/native (PULSE_SERVER=unix:FOLDER/native); nothing
# faces the network.
#   sound-server.sh FOLDER
# Its devices:
#   "Quorvane Speaker"   the default speaker, a null sink (what it plays is read from quorvane_speaker.monitor)
#   "Quorvane Headset"   a second speaker, a null sink
#   "Sine source at 440 Hz"  the default microphone, a steady tone (a tone played into the sink
#                            quorvane_mic_feed, heard as a microphone in the small steady blocks a sound card
#                            gives; the server's own sine source hands out two seconds at a time)
#   "Quorvane Voice"     a microphone that says what is played into the sink quorvane_voice_feed
set -euo pipefail
folder="${1:?usage: sound-server.sh FOLDER}"
mkdir -p "$folder"
chmod 700 "$folder"
cat > "$folder/server.pa" <<PA
load-module module-native-protocol-unix socket=$folder/native auth-anonymous=1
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
# Its state and cookie stay in the folder, not in the user's home.
export HOME="$folder" XDG_RUNTIME_DIR="$folder" XDG_CONFIG_HOME="$folder" PULSE_RUNTIME_PATH="$folder"
exec pulseaudio -n -F "$folder/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --log-target=file:"$folder/server.log" --log-level=notice
