#!/usr/bin/env bash
# Runs a command on an X display of its own with two screens (1920x1080 and
# 1280x720, 24-bit), for the tests of output windows on several screens;
# the display is stopped afterwards, also when the command fails. The other
# test services (D-Bus, JACK, private folders) come from scripts/test-env.sh
# around it.
# Usage: scripts/with-two-screens.sh CMD [ARGS...]
set -uo pipefail

if (($# == 0)); then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi

log=$(mktemp "${TMPDIR:-/tmp}/tv-two-screens.XXXXXX")
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -screen 1 1280x720x24 -nolisten tcp -noreset \
  >"$log" 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$xvfb" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! read -r -t 15 -u "$displayfd" number; then
  echo "with-two-screens: Xvfb did not start: $(tail -3 "$log")" >&2
  exit 1
fi
exec {displayfd}>&-
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe

"$@"
