#!/usr/bin/env bash
# Builds the Debian package and tries it on this machine as a user would: installs it with apt-get (which
# resolves its dependencies), checks that every installed program and library finds its libraries, that the
# engine's links are met with its stand-ins, and that the installed command starts to its login step
# (offscreen, in a home of its own), and removes the package again.
# It changes the system: CI runs it on its throwaway machine, as root (or through sudo).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
rm -f "$build"/quorvane_*.deb
(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/quorvane_*.deb)"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
status=0

export DEBIAN_FRONTEND=noninteractive
# The package trusts nothing of the build: no certificate authority, no installer key, no server key. Read from
# the package itself: a machine that had an older package keeps that package's configuration files.
deployment="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/xdg/Quorvane/Quorvane.conf)"
if dpkg-deb -c "$deb" | grep -q '/etc/xdg/Quorvane/ca\.pem$' ||
  grep -E '^(INSTALLER_PUBLIC_KEY|ENCRYPTION_SERVER_KEY|CA_FILE)="[^"]' <<< "$deployment"; then
  echo "the package carries a key or a certificate authority of the build"
  status=1
fi
# The try starts from no earlier installation, configuration files included.
if dpkg-query -W quorvane > /dev/null 2>&1; then "${sudo[@]}" apt-get purge -y quorvane; fi
"${sudo[@]}" apt-get install -y "$deb"
dpkg-query -W -f='${Status}\n' quorvane | grep -q 'install ok installed' || { echo "quorvane is not installed"; status=1; }
for file in /usr/lib/quorvane/quorvane /usr/lib/quorvane/Launcher /usr/lib/quorvane/*.so; do
  if ldd "$file" | grep 'not found'; then
    echo "$file misses libraries"
    status=1
  fi
done
# The engine's links are met with its stand-ins in place of the media library's video libraries.
stand_ins=/usr/lib/quorvane/engine-stand-ins
if [ ! -e "$stand_ins/libavcodec.so.59" ] ||
  LD_LIBRARY_PATH="$stand_ins" ldd -r /usr/lib/quorvane/libquorvane-engine.so 2>&1 |
  grep -E 'undefined symbol|not found|no version information'; then
  echo "the engine does not load with its stand-ins"
  status=1
fi

home="$(mktemp -d)"
mkdir -m 0700 "$home/runtime"
# The audio wizard was finished on an earlier start: the start-up goes straight on to the login.
mkdir -p "$home/.config/Quorvane"
printf '[General]\nAUDIO_WIZARD=NO\n' > "$home/.config/Quorvane/Quorvane.conf"
# A sound server of its own, as on a desktop; it ends by its pid.
"$root/tools/rig/sound-server.sh" "$home/sound" &
sound_server=$!
for _ in $(seq 100); do [ -S "$home/sound/native" ] && break; sleep 0.05; done
output="$(env -i HOME="$home" XDG_RUNTIME_DIR="$home/runtime" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
  PULSE_SERVER="unix:$home/sound/native" QUORVANE_REPORT_STARTUP=1 timeout 60 quorvane 2>&1)" || true
kill "$sound_server"
wait "$sound_server" || true
if ! grep -q 'startup-complete' <<< "$output"; then
  echo "the installed program did not reach its login step:"
  echo "$output"
  status=1
fi
if ! grep -qs 'DIALER VERSION = ' "$home"/.local/share/Quorvane/*.log; then
  echo "the installed program wrote no day log"
  status=1
fi
rm -rf "$home"

"${sudo[@]}" apt-get purge -y quorvane
if [ -e /usr/lib/quorvane/quorvane ] || [ -e /usr/bin/quorvane ]; then
  echo "removing the package left its program behind"
  status=1
fi
[ $status -eq 0 ] && echo "the package installs, starts and goes again"
exit $status
