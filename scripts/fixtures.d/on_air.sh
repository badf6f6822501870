#!/usr/bin/env bash
# Fixtures for what the program monitor and the outputs show on air: a 10 s
# clip red throughout and one green throughout, small and quick to decode.
# Usage: on_air.sh OUT_DIR. Files that exist are kept.
set -euo pipefail
out=${1:?usage: on_air.sh OUT_DIR}/on_air
mkdir -p "$out"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

# make NAME ARGS...: writes $out/NAME through a temporary file.
make() {
    local file="$out/$1"
    [[ -e "$file" ]] && return 0
    local tmp="$out/tmp.$1"
    "${ff[@]}" "${@:2}" "$tmp" || { rm -f "$tmp"; return 1; }
    mv "$tmp" "$file"
}

make red_10s.mp4 -f lavfi -i "color=c=red:s=64x36:r=24:d=10,format=yuv420p" -c:v libx264 -preset ultrafast -g 24
make green_10s.mp4 -f lavfi -i "color=c=0x00C000:s=64x36:r=24:d=10,format=yuv420p" -c:v libx264 -preset ultrafast -g 24
