#!/usr/bin/env bash
# A plain SIP phone on the rig: baresip, an independent SIP phone, registered as an account straight at the
# registrar (no encryption server) from a loopback address of its own. It answers every call at once, sends a
# sound file as its microphone, and keeps what it hears in FOLDER (dump-*-dec.wav; what it sent is
# dump-*-enc.wav). It runs in the foreground; the caller ends it by its process id.
#   phone.sh FOLDER ACCOUNT PIN ADDRESS:PORT SOUND_FILE [baresip options, e.g. -e "/dial 1001" -t 30]
# PHONE_PLAYER and PHONE_SOURCE choose other sound devices (baresip's "module,device" form), for example
# "alsa,pulse" to play and record through a sound server.
set -euo pipefail
folder="$1"
account="$2"
pin="$3"
listen="$4"
sound="$5"
shift 5
mkdir -p "$folder"
chmod 700 "$folder"
address="${listen%:*}"
port="${listen##*:}"
player="${PHONE_PLAYER:-alsa,null}"
source="${PHONE_SOURCE:-aufile,$sound}"
cat > "$folder/config" <<CONFIG
poll_method epoll
sip_listen $listen
net_interface $address
rtp_ports $((port + 2))-$((port + 41))
audio_player $player
audio_source $source
audio_alert $player
ausrc_srate 8000
auplay_srate 8000
ausrc_channels 1
auplay_channels 1
opus_stereo no
opus_sprop_stereo no
opus_inbandfec yes
opus_packet_loss 10
module_path /usr/lib/baresip/modules
module menu.so
module account.so
module g711.so
module opus.so
module aufile.so
module alsa.so
module sndfile.so
snd_path $folder
CONFIG
# The PIN is the account's test PIN of the local provider; the folder is private to the user.
echo "<sip:$account@127.0.0.1:45060>;auth_pass=$pin;answermode=auto;regint=600" > "$folder/accounts"
: > "$folder/contacts"
exec baresip -f "$folder" "$@"
