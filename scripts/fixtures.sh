#!/usr/bin/env bash
# Makes the test media into OUT_DIR (default: build/fixtures). Each script in
# scripts/fixtures.d/ makes one family of files and skips files that already
# exist, so a second run costs next to nothing. Never touches the network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build/fixtures}
mkdir -p "$out"
for script in "$here"/fixtures.d/*.sh; do
  [[ -e "$script" ]] || continue
  bash "$script" "$out"
done
touch "$out/.stamp"
