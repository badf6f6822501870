#!/usr/bin/env bash
# Movie for the timecode-chase tests and benchmark, in OUT_DIR/chase:
#   picture_25fps_11min.mp4  64x36 H.264 at 25 fps, 11 minutes (longer than
#                            the 10-minute timecode ramp plus a cue's in
#                            point), no audio, a keyframe every second so
#                            seeks reopen quickly, no B-frames
#   gop2s_720p_30s.mp4       1280x720 H.264 at 25 fps, 30 s, a keyframe every
#                            2 s and B-frames, as a camera or an editor writes
#                            it: a seek decodes up to 49 frames before its
#                            picture
# Usage: chase.sh OUT_DIR (existing files are kept).
set -euo pipefail
out=${1:?usage: chase.sh OUT_DIR}/chase
mkdir -p "$out"

# make NAME ARGS...: writes $out/NAME through a temporary file.
make() {
    local file="$out/$1"
    [[ -e "$file" ]] && return 0
    local tmp="$out/tmp.$1"
    ffmpeg -nostdin -hide_banner -loglevel error -y "${@:2}" "$tmp" || { rm -f "$tmp"; return 1; }
    mv "$tmp" "$file"
}

make picture_25fps_11min.mp4 -f lavfi -i "testsrc2=size=64x36:rate=25:duration=660" \
    -c:v libx264 -preset ultrafast -bf 0 -g 25 -pix_fmt yuv420p -movflags +faststart
make gop2s_720p_30s.mp4 -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=30" \
    -c:v libx264 -preset veryfast -bf 2 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -movflags +faststart
