#!/usr/bin/env bash
# Movie for the timecode-chase tests and benchmark, in OUT_DIR/chase:
#   picture_25fps_11min.mp4  64x36 H.264 at 25 fps, 11 minutes (longer than
#                            the 10-minute timecode ramp plus a cue's in
#                            point), no audio, a keyframe every second so
#                            seeks reopen quickly, no B-frames
# Usage: chase.sh OUT_DIR (existing files are kept).
set -euo pipefail
out=${1:?usage: chase.sh OUT_DIR}/chase
mkdir -p "$out"

file="$out/picture_25fps_11min.mp4"
[[ -e "$file" ]] && exit 0
tmp="$out/tmp.picture_25fps_11min.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=64x36:rate=25:duration=660" \
    -c:v libx264 -preset ultrafast -bf 0 -g 25 -pix_fmt yuv420p -movflags +faststart "$tmp" || { rm -f "$tmp"; exit 1; }
mv "$tmp" "$file"
