#!/usr/bin/env bash
# Starts the application with a throw-away home and runtime folder and checks
# that its main window titled "Orvanta" appears and that the log got its run
# header. Then, on the real window under the virtual display: the window's
# size limits; a key press (xdotool) reaching its command; a second launch
# handing its command line over and ending without a window; an instance of
# another user (its own home and runtime folder) running beside it; and
# SIGTERM ending the process through the guarded quit with exit code 0.
set -euo pipefail
app="$1"
version="$2"
# A virtual display of its own: the key presses and window checks below then
# meet no window of another test.
if [ -z "${ORVANTA_APP_TEST_DISPLAY:-}" ]; then
  exec env ORVANTA_APP_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

# Keyboard focus belongs to the whole display, which parallel test processes
# share: hold the display lock the window tests take, for the whole run.
exec 9>/tmp/orvanta-tests-x11-display-focus.lock
flock 9

base="$(mktemp -d /tmp/orvanta-app-test-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$base"
}
trap cleanup EXIT

fail() { echo "$1"; exit 1; }

# A home of its own: settings that sign in without a service (not the first
# launch), log debug lines and paint without OpenGL.
make_home() {
  local home="$base/$1"
  mkdir -p "$home/.config/Quillfen/Orvanta/Settings" "$home/run"
  chmod 700 "$home/run"
  if [ "${2:-}" = "returning" ]; then
    # A returning user with a stored sign-in and no service to reach (a port
    # nothing listens on): the start signs in offline.
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<Options><IsFirstLaunch value="0"/><DefaultLogLevel value="3"/><DefaultRenderer value="Software Renderer"/><InternalApiHostUrl value="https://127.0.0.1:9"/></Options>\n' \
      > "$home/.config/Quillfen/Orvanta/Settings/options.xml"
    printf '{"apiKey": "stored-key", "clientId": "stored-client", "apiUrl": "https://127.0.0.1:9"}\n' \
      > "$home/.config/Quillfen/Orvanta/qfn-auth.json"
    printf '{"user": {"id": "stored-user", "userName": "returning"}}\n' \
      > "$home/.config/Quillfen/Orvanta/qfn-user.json"
    chmod 600 "$home/.config/Quillfen/Orvanta/qfn-auth.json" "$home/.config/Quillfen/Orvanta/qfn-user.json"
  fi
  echo "$home"
}

# Replaces the calling (sub)shell, so that "run_app ... &" gives the
# application's own process id.
run_app() { # home, arguments...
  local home="$1"; shift
  exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
    "$app" "$@" >/dev/null 2>&1
}

log_of() { echo "$1/.config/Quillfen/Orvanta/diagnosticlogs/orvanta.log"; }

# The window of a process titled "Orvanta" (empty while there is none).
window_of() {
  local w
  for w in $(xdotool search --pid "$1" 2>/dev/null || true); do
    if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Orvanta" ]; then echo "$w"; return 0; fi
  done
}

wait_for() { # description, condition...
  local what="$1"; shift
  for _ in $(seq 1 150); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

has_window() { [ -n "$(window_of "$1")" ]; }
log_has() { grep -qF -- "$2" "$(log_of "$1")" 2>/dev/null; }

# --- A first launch: the window opens, the log has its header.
fresh="$(make_home fresh)"
run_app "$fresh" &
pid=$!; pids+=("$pid")
wait_for "the first window" has_window "$pid"
kill -0 "$pid" 2>/dev/null || fail "application exited early"
grep -qF "Orvanta Version: $version" "$(log_of "$fresh")" || fail "log has no run header"
echo "main window is open"

# --- Another user's instance runs beside it, with a window of its own.
home="$(make_home user returning)"
run_app "$home" &
main=$!; pids+=("$main")
wait_for "the second user's window" has_window "$main"
echo "a second user's instance runs beside the first"

# --- Its size limits. JUCE rewrites the size hints on each move it makes and
# puts the limits back at the next configure event, so one is made first.
has_limits() {
  local w hints
  for w in $(xdotool search --pid "$main" 2>/dev/null || true); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Orvanta" ] || continue
    hints="$(xprop -id "$w" WM_NORMAL_HINTS 2>/dev/null)" || continue
    if echo "$hints" | grep -q "minimum size: 1000 by 600" && echo "$hints" | grep -q "maximum size: 10000 by 10000"; then return 0; fi
  done
  return 1
}
xdotool windowsize "$(window_of "$main")" 1200 800 2>/dev/null || true
for _ in $(seq 1 150); do has_limits && break; sleep 0.1; done
has_limits || fail "the size limits are not 1000 x 600 to 10000 x 10000: $(xprop -id "$(window_of "$main")" WM_NORMAL_HINTS 2>&1)"
wid="$(window_of "$main")"

# --- A key press reaches its command once sign-in has registered them.
wait_for "the command table" log_has "$home" "Initializing commandeManager..."
xdotool windowfocus --sync "$wid" 2>/dev/null || true
for _ in $(seq 1 30); do
  xdotool key --window "$wid" 7
  if log_has "$home" "VeskComponent::performCommand:"$'\t'"Command 0x200059"; then break; fi
  xdotool windowfocus "$wid" 2>/dev/null || true
  sleep 0.2
done
log_has "$home" "VeskComponent::performCommand:"$'\t'"Command 0x200059" || fail "the key 7 never reached command 0x200059"
echo "a key press reached its command"

# --- A second launch hands its command line over and ends without a window.
started=$(date +%s)
( run_app "$home" --second-launch-check ) || fail "the second launch did not end with exit code 0"
[ $(( $(date +%s) - started )) -lt 10 ] || fail "the second launch took too long"
wait_for "the handed-over command line" log_has "$home" "New Instance started with cmd: --second-launch-check"
# It never started up: one run header in the log, the running one's.
[ "$(grep -c "Orvanta Version:" "$(log_of "$home")")" -eq 1 ] || fail "the second launch started up"
has_window "$main" || fail "the running instance lost its window"
echo "a second launch handed its command line over"

# --- SIGTERM ends it through the guarded quit, with exit code 0.
kill -TERM "$main"
set +e
wait "$main"
code=$?
set -e
pids=("$pid")
[ "$code" -eq 0 ] || fail "exit code after SIGTERM was $code"
log_has "$home" "VeskApplication::signalReceived:"$'\t'"SIGTERM: quitting" || fail "the signal did not reach the quit guard"
tail -n 2 "$(log_of "$home")" | grep -qF "VeskApplication::shutdown:"$'\t'"Done." || fail "the log has no closing lines"
[ -s "$home/.config/Quillfen/Orvanta/Settings/window.state" ] || fail "no window state was written"
echo "SIGTERM quit through the guard with exit code 0"
