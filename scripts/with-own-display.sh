#!/usr/bin/env bash
# Runs a command on an X display of its own: one 1920x1080 screen, or with
# --two-screens a second one of 1280x720 (24-bit), for the tests of output
# windows on several screens; --small-screen-first puts the 1280x720 one
# first, for the tests of the main window on a small screen. The display is stopped afterwards, also when
# the command fails. The other test services (D-Bus, JACK, private folders)
# come from scripts/test-env.sh around it.
# A display of its own is also where a test types into its windows: the
# shared test display has no window manager, so any program that activates
# a window there (a modal dialog does on showing) takes the keyboard focus
# from every other.
# Usage: scripts/with-own-display.sh [--two-screens | --small-screen-first] CMD [ARGS...]
set -uo pipefail

screens=(-screen 0 1920x1080x24)
case "${1:-}" in
  --two-screens)
    screens+=(-screen 1 1280x720x24)
    shift
    ;;
  --small-screen-first)
    # The same two screens, the small one first: Qt sizes and places new
    # windows by the first screen.
    screens=(-screen 0 1280x720x24 -screen 1 1920x1080x24)
    shift
    ;;
esac
if (($# == 0)); then
  echo "usage: $0 [--two-screens | --small-screen-first] CMD [ARGS...]" >&2
  exit 2
fi

log=$(mktemp "${TMPDIR:-/tmp}/tv-own-display.XXXXXX")
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" "${screens[@]}" -nolisten tcp -noreset \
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
  echo "with-own-display: Xvfb did not start: $(tail -3 "$log")" >&2
  exit 1
fi
exec {displayfd}>&-
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe

"$@"
