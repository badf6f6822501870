#!/usr/bin/env bash
# Fixtures for the container probe: a 64x36 clip, the same clip shown
# turned a quarter (a display matrix), and one stored 64x36 with 2:1 pixels
# (shown 128x36). Usage: media_info.sh OUT_DIR. Files that exist are kept.
set -euo pipefail
out=${1:?usage: media_info.sh OUT_DIR}/media_info
mkdir -p "$out"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

make() {
    local file="$out/$1"
    [[ -e "$file" ]] && return 0
    local tmp="$out/tmp.$1"
    "${ff[@]}" "${@:2}" "$tmp" || { rm -f "$tmp"; return 1; }
    mv "$tmp" "$file"
}

# The encoder drops a rotation given with the frames: it is set on a copy.
make upright.mp4 -f lavfi -i "testsrc=s=64x36:r=24:d=1,format=yuv420p" -c:v libx264 -preset ultrafast
make quarter_turn.mp4 -i "$out/upright.mp4" -c copy -metadata:s:v:0 rotate=90
make wide_pixels.mkv -f lavfi -i "testsrc=s=64x36:r=24:d=1,setsar=2,format=yuv420p" \
    -c:v libx264 -preset ultrafast
