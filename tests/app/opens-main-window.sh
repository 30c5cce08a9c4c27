#!/usr/bin/env bash
# Starts the application with a throw-away home folder and checks that its
# main window titled "Orvanta" appears and that the log got its run header.
set -euo pipefail
app="$1"
version="$2"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$0" "$@"
fi

home="$(mktemp -d /tmp/orvanta-app-test-XXXXXX)"
cleanup() {
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT

HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$app" >/dev/null 2>&1 &
pid=$!

for _ in $(seq 1 150); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Orvanta"'; then
    log="$home/.config/Quillfen/Orvanta/diagnosticlogs/orvanta.log"
    grep -qF "Orvanta Version: $version" "$log" || { echo "log has no run header"; exit 1; }
    echo "main window is open"
    exit 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then echo "application exited early"; exit 1; fi
  sleep 0.1
done
echo "no window titled Orvanta appeared"
exit 1
