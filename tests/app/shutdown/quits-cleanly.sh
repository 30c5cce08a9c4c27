#!/usr/bin/env bash
# The real application under a virtual display, with a returning user's home:
# SIGTERM after the database server child is up ends the process through the
# shutdown steps, only after that child has exited, with the window state
# written and the spot folders empty; with auto-logout on the stored sign-in
# is gone. SIGKILL leaves the server child behind; the next start takes over
# the database folder and opens it again.
set -euo pipefail
app="$1"
if [ -z "${ORVANTA_APP_TEST_DISPLAY:-}" ]; then
  exec env ORVANTA_APP_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

base="$(mktemp -d /tmp/orvanta-shutdown-test-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  # Server children left by the SIGKILL case, found by their database path.
  pkill -9 -f -- "--dbpath $base/" 2>/dev/null || true
  rm -rf "$base"
}
trap cleanup EXIT
fail() { echo "$1"; [ -n "${home:-}" ] && tail -n 30 "$(log_of "$home")" 2>/dev/null; exit 1; }

settings() { echo "$1/.config/Quillfen/Orvanta"; }
log_of() { echo "$(settings "$1")/diagnosticlogs/orvanta.log"; }

make_home() { # name, auto-logout (0 or 1)
  local home="$base/$1" s
  s="$(settings "$home")"
  mkdir -p "$s/Settings" "$home/run"
  chmod 700 "$home/run"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Options><IsFirstLaunch value="0"/><DefaultLogLevel value="3"/><DefaultRenderer value="Software Renderer"/><InternalApiHostUrl value="https://127.0.0.1:9"/><AutoLogoutOnShutdown value="%s"/></Options>\n' "$2" \
    > "$s/Settings/options.xml"
  printf '{"apiKey": "stored-key", "clientId": "stored-client", "apiUrl": "https://127.0.0.1:9"}\n' > "$s/qfn-auth.json"
  printf '{"user": {"id": "stored-user", "userName": "returning"}}\n' > "$s/qfn-user.json"
  chmod 600 "$s/qfn-auth.json" "$s/qfn-user.json"
  echo "$home"
}

run_app() {
  local home="$1"; shift
  exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
    "$app" "$@" >/dev/null 2>&1
}

wait_for() { # description, condition...
  local what="$1"; shift
  for _ in $(seq 1 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}
log_has() { grep -qF -- "$2" "$(log_of "$1")" 2>/dev/null; }
server_child() { pgrep -P "$1" 2>/dev/null | head -n 1; }
has_server_child() { [ -n "$(server_child "$1")" ]; }
database_loaded() {
  local n
  n="$(grep -c "Database Loaded!" "$(log_of "$1")" 2>/dev/null || true)"
  [ "${n:-0}" -ge "$2" ]
}
# Server processes on the home's database folder, children or not.
servers_on() { pgrep -f -- "--dbpath $1/" 2>/dev/null || true; }
no_server_on() { [ -z "$(servers_on "$1")" ]; }

quit_with_sigterm() { # home, pid
  local child code
  child="$(server_child "$2")"
  [ -n "$child" ] || fail "no server child before the quit"
  kill -TERM "$2"
  set +e
  wait "$2"
  code=$?
  set -e
  [ "$code" -eq 0 ] || fail "exit code after SIGTERM was $code"
  ! kill -0 "$child" 2>/dev/null || fail "the server child $child outlived the application"
  log_has "$1" "VeskComponent::beginShutdown:" || fail "the shutdown steps never began"
}

# --- SIGTERM: the shutdown steps, the server child gone, the files left.
home="$(make_home term 0)"
run_app "$home" &
pid=$!; pids+=("$pid")
wait_for "the database" database_loaded "$home" 1
wait_for "the server child" has_server_child "$pid"
quit_with_sigterm "$home" "$pid"
s="$(settings "$home")"
[ -s "$s/Settings/window.state" ] || fail "no window state was written"
for spot in REAPERSpotFiles PremiereSpotFiles; do
  if [ -d "$s/$spot" ] && [ -n "$(ls -A "$s/$spot")" ]; then fail "$spot is not empty"; fi
done
[ -f "$s/qfn-auth.json" ] || fail "the stored sign-in went without auto-logout"
echo "SIGTERM ended after the server child, leaving the window state and empty spot folders"

# --- Auto-logout: the stored sign-in is deleted on the way out.
home="$(make_home logout 1)"
run_app "$home" &
pid=$!; pids+=("$pid")
wait_for "the database" database_loaded "$home" 1
wait_for "the server child" has_server_child "$pid"
quit_with_sigterm "$home" "$pid"
[ ! -f "$(settings "$home")/qfn-auth.json" ] || fail "auto-logout left the auth file"
echo "auto-logout deleted the stored sign-in"

# --- SIGKILL: the next start opens the same database again.
home="$(make_home kill 0)"
run_app "$home" &
pid=$!; pids+=("$pid")
wait_for "the database" database_loaded "$home" 1
wait_for "the server child" has_server_child "$pid"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
# The killed run's server child is left running on the folder.
[ -n "$(servers_on "$home")" ] || fail "the server child did not outlive SIGKILL"
run_app "$home" &
pid=$!; pids+=("$pid")
wait_for "the database after the restart" database_loaded "$home" 2
kill -TERM "$pid"
set +e
wait "$pid"
code=$?
set -e
[ "$code" -eq 0 ] || fail "exit code after the restart's SIGTERM was $code"
wait_for "no server on the database folder" no_server_on "$home"
echo "after SIGKILL the next start opened the database and its quit left no server running"
