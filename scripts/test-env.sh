#!/usr/bin/env bash
# Runs a command inside the services the tests need, and stops afterwards
# whatever it started, also when the command fails:
#   - a private HOME and XDG folders;
#   - an X display (Xvfb; a developer's own display is used when present),
#     Qt on xcb, OpenGL through Mesa's llvmpipe;
#   - a D-Bus session bus with an unlocked gnome-keyring (Secret Service);
#   - a JACK server on the dummy driver (a real audio device and MIDI ports);
#   - a PipeWire daemon with its session manager (frame sharing).
# Each service is started only when missing and waited for until it answers.
# Usage: scripts/test-env.sh CMD [ARGS...]
set -uo pipefail

if (($# == 0)); then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/tv-test-env.XXXXXX")
pids=()

jack_started=
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  # What the JACK server started here, and the servers that tests named
  # after it ("$JACK_DEFAULT_SERVER-..."), left in /dev/shm: the semaphores
  # of clients that were still open when a server went away (the device
  # lister's client stays open for the life of its process) and the server
  # sockets. Other JACK servers' files are left alone.
  if [[ -n $jack_started ]]; then
    local uid
    uid=$(id -u)
    rm -f "/dev/shm/jack_sem.${uid}_${JACK_DEFAULT_SERVER}_"* "/dev/shm/jack_sem.${uid}_${JACK_DEFAULT_SERVER}-"* \
      "/dev/shm/jack_${JACK_DEFAULT_SERVER}_${uid}_"* "/dev/shm/jack_${JACK_DEFAULT_SERVER}-"*"_${uid}_"* \
      2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "test-env: $*" >&2; exit 1; }

# Polls CMD every 0.1 s for up to $1 seconds.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# ---- private home and XDG folders ------------------------------------------
export HOME=$root/home
export XDG_RUNTIME_DIR=$root/runtime
export XDG_CONFIG_HOME=$HOME/.config
export XDG_CACHE_HOME=$HOME/.cache
export XDG_DATA_HOME=$HOME/.local/share
export XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# ---- display ----------------------------------------------------------------
if [[ -z "${DISPLAY:-}" ]]; then
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp -noreset \
    >"$root/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 15 -u "$displayfd" number || fail "Xvfb did not start: $(tail -3 "$root/xvfb.log")"
  exec {displayfd}>&-
  export DISPLAY=":$number"
fi
export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe

# ---- D-Bus session and Secret Service -----------------------------------------
bus_answers() {
  dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.Peer.Ping
}
# Asks the bus whether the Secret Service's name is taken rather than calling
# the service: a call would have the bus start gnome-keyring from its service
# file, locked and with no default collection, and every store would then
# wait for a password prompt that never comes.
secrets_answer() {
  dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'
}
# Ours is ready once the login collection is the default one (the name may
# be taken before).
secrets_ready() {
  secrets_answer && dbus-send --session --dest=org.freedesktop.secrets --print-reply /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.ReadAlias string:default | grep -q '/collection/'
}
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || ! bus_answers >/dev/null 2>&1; then
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" \
    >"$root/dbus.log" 2>&1 &
  pids+=($!)
  wait_for 10 bus_answers || fail "the D-Bus session bus did not answer: $(tail -3 "$root/dbus.log")"
fi
if ! secrets_answer >/dev/null 2>&1; then
  # A password on stdin creates and unlocks the login keyring, the default
  # collection (an empty one creates nothing).
  printf 'test-env' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$root/keyring.log" 2>&1 &
  pids+=($!)
  wait_for 10 secrets_ready || fail "gnome-keyring did not answer: $(tail -3 "$root/keyring.log")"
fi

# ---- JACK on the dummy driver ------------------------------------------------
export JACK_DEFAULT_SERVER=${JACK_DEFAULT_SERVER:-tv-test-$$}
export JACK_NO_AUDIO_RESERVATION=1
if ! jack_lsp >/dev/null 2>&1; then
  # Other test runs on this machine share /dev/shm: looking for a running
  # server, clearing what dead ones left and starting ours is one step
  # among them, so that no run clears the files of a server starting beside.
  exec {jacklock}>"${TMPDIR:-/tmp}/tv-test-env-jack.lock"
  flock "$jacklock"
  # A server of a test run that is gone serves nobody: its name carries
  # that run's process id (the servers tests start are named after it), and
  # it is stopped here. Left running, it kept what dead servers left in
  # /dev/shm below from being cleared, and their slots in JACK's registry,
  # of which there are eight, from being freed.
  for pid in $(pgrep -x jackd); do
    if [[ $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) =~ " -n tv-test-"([0-9]+) ]] &&
      ! kill -0 "${BASH_REMATCH[1]}" 2>/dev/null; then
      kill -9 "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
  done
  # A JACK process that died leaves its shared-memory registry behind, and a
  # new server then hangs at start. With no server running at all, whatever
  # JACK left in /dev/shm is stale.
  if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
    rm -rf /dev/shm/jack-* /dev/shm/jack_sem.* /dev/shm/jack_db-* 2>/dev/null || true
  fi
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 \
    >"$root/jackd.log" 2>&1 {jacklock}>&- &
  pids+=($!)
  jack_started=1
  wait_for 15 jack_lsp || fail "jackd did not answer: $(tail -3 "$root/jackd.log")"
  exec {jacklock}>&-
fi

# ---- PipeWire and WirePlumber ------------------------------------------------
# Frame sharing between programs. The daemon answers on the private runtime
# folder; the session manager links readers to the video nodes they name.
wireplumber_answers() {
  pw-cli ls Client 2>/dev/null | grep -q '"WirePlumber"'
}
if command -v pipewire >/dev/null 2>&1 && ! pw-cli info 0 >/dev/null 2>&1; then
  pipewire >"$root/pipewire.log" 2>&1 &
  pids+=($!)
  wait_for 10 pw-cli info 0 || fail "pipewire did not answer: $(tail -3 "$root/pipewire.log")"
  wireplumber >"$root/wireplumber.log" 2>&1 &
  pids+=($!)
  wait_for 10 wireplumber_answers || fail "wireplumber did not start: $(tail -3 "$root/wireplumber.log")"
fi

"$@"
