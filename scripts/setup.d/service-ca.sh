#!/usr/bin/env bash
# Creates, once per machine, the local certificate authority that signs the
# TLS certificate of the service stand-in (orvanta-service), and adds it to
# the system trust store so that libcurl (and so the application) verifies
# the stand-in like any real service.
#
# The authority may only vouch for 127.0.0.0/8 and localhost (critical name
# constraints), so trusting it puts no other host at risk. Its key is
# readable by root and the user who ran the setup only.
#
# Idempotent: when the authority exists and is trusted it returns at once.
set -euo pipefail

CA_DIR="${ORVANTA_SERVICE_CA_DIR:-/var/lib/orvanta-service-ca}"
TRUST_FILE="/usr/local/share/ca-certificates/orvanta-service-ca.crt"
OWNER="${SUDO_USER:-$(id -un)}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

trusted() {
  [ -s "$CA_DIR/ca.crt" ] && [ -s "$CA_DIR/ca.key" ] || return 1
  # Still valid for at least 30 days.
  openssl x509 -in "$CA_DIR/ca.crt" -noout -checkend 2592000 >/dev/null 2>&1 || return 1
  cmp -s "$CA_DIR/ca.crt" "$TRUST_FILE" || return 1
  local line
  line="$(sed -n 2p "$CA_DIR/ca.crt")"
  grep -qF -- "$line" /etc/ssl/certs/ca-certificates.crt 2>/dev/null || return 1
}

if trusted; then
  exit 0
fi

echo "service-ca: setting up the local certificate authority in $CA_DIR"
$SUDO mkdir -p "$CA_DIR"
$SUDO chmod 0755 "$CA_DIR"

need_new=1
if $SUDO test -s "$CA_DIR/ca.crt" && $SUDO test -s "$CA_DIR/ca.key" \
   && $SUDO openssl x509 -in "$CA_DIR/ca.crt" -noout -checkend 2592000 >/dev/null 2>&1; then
  need_new=0
fi

if [ "$need_new" -eq 1 ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cat > "$work/ca.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
x509_extensions = v3_ca
[dn]
O = Orvanta local service
CN = Orvanta local service authority
[v3_ca]
basicConstraints = critical,CA:TRUE,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
nameConstraints = critical,permitted;IP:127.0.0.0/255.0.0.0,permitted;DNS:localhost
subjectKeyIdentifier = hash
CNF
  (umask 077; openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/ca.key" 2>/dev/null)
  openssl req -x509 -new -key "$work/ca.key" -sha256 -days 3650 -config "$work/ca.cnf" -out "$work/ca.crt"
  $SUDO install -m 0600 "$work/ca.key" "$CA_DIR/ca.key.new"
  $SUDO install -m 0644 "$work/ca.crt" "$CA_DIR/ca.crt.new"
  $SUDO mv -f "$CA_DIR/ca.key.new" "$CA_DIR/ca.key"
  $SUDO mv -f "$CA_DIR/ca.crt.new" "$CA_DIR/ca.crt"
fi

# The key stays 0600; it belongs to the user who ran the setup so that the
# service (started by that user) can issue its certificate.
$SUDO chmod 0600 "$CA_DIR/ca.key"
$SUDO chmod 0644 "$CA_DIR/ca.crt"
if id "$OWNER" >/dev/null 2>&1; then
  $SUDO chown "$OWNER" "$CA_DIR/ca.key"
fi

$SUDO mkdir -p "$(dirname "$TRUST_FILE")"
$SUDO install -m 0644 "$CA_DIR/ca.crt" "$TRUST_FILE"
$SUDO update-ca-certificates 2>&1 | grep -v "does not contain exactly one certificate" || true
if ! trusted; then
  echo "service-ca: the certificate authority could not be added to the trust store" >&2
  exit 1
fi
echo "service-ca: the local certificate authority is trusted"
