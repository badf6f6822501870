#!/usr/bin/env bash
# Runs a command on an X display of its own with two screens (1920x1080 and
# 1280x720); see scripts/with-own-display.sh.
# Usage: scripts/with-two-screens.sh CMD [ARGS...]
exec "$(dirname "${BASH_SOURCE[0]}")/with-own-display.sh" --two-screens "$@"
