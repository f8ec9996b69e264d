#!/usr/bin/env bash
# Makes the local provider's test certificate authority and two server certificates in the given folder:
# server.pem for localhost and 127.0.0.1, wrong-host.pem for another name. Existing files are kept.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
[ -f ca.pem ] && [ -f server.pem ] && [ -f wrong-host.pem ] && exit 0
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Quorvane Local Test CA" \
  -keyout ca.key -out ca.pem 2>/dev/null
make_cert() {
  local name="$1" subject="$2" san="$3"
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$subject" -keyout "$name.key" -out "$name.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > "$name.ext"
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
    -extfile "$name.ext" -out "$name.pem" 2>/dev/null
  rm -f "$name.csr" "$name.ext"
}
make_cert server localhost "DNS:localhost,IP:127.0.0.1"
make_cert wrong-host wrong.quorvane.invalid "DNS:wrong.quorvane.invalid"
chmod 600 ./*.key
