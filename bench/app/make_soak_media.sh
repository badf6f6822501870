#!/usr/bin/env bash
# Media of the soak benchmark's show, made at bench time into OUT_DIR (files
# that exist are kept):
#   clip_1080p.mp4    6 s of testsrc2 at 25 fps, H.264 (veryfast, keyframe
#                     every second) with a 440 Hz tone in AAC stereo
#   still_1080p.png   SMPTE HD bars
#   hap_1080p.mov     5 s of testsrc at 25 fps in HAP (Snappy)
#   layer_720p.mp4    4 s of mandelbrot at 25 fps, H.264, no audio (the
#                     composition's layers)
#   tone_8s.wav       8 s of a 220 Hz tone, 48 kHz stereo (the matrix cue)
# Usage: make_soak_media.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_soak_media.sh OUT_DIR}
mkdir -p "$out"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

make() {  # NAME ARGS...
    local file="$out/$1"
    [[ -e "$file" ]] && return 0
    echo "making $file" >&2
    local tmp="$out/tmp.$1"
    "${ff[@]}" "${@:2}" "$tmp" || { rm -f "$tmp"; return 1; }
    mv "$tmp" "$file"
}

x264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -sc_threshold 0 -g 25 -keyint_min 25)

make clip_1080p.mp4 -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=6" \
    -f lavfi -i "sine=f=440:r=48000:duration=6" -ac 2 "${x264[@]}" -c:a aac -b:a 128k -shortest -f mp4
make still_1080p.png -f lavfi -i "smptehdbars=size=1920x1080" -frames:v 1 -f image2
make hap_1080p.mov -f lavfi -i "testsrc=size=1920x1080:rate=25:duration=5" -c:v hap -format hap \
    -compressor snappy -pix_fmt rgba -f mov
make layer_720p.mp4 -f lavfi -i "mandelbrot=size=1280x720:rate=25" -t 4 "${x264[@]}" -f mp4
make tone_8s.wav -f lavfi -i "sine=f=220:r=48000:duration=8" -ac 2 -c:a pcm_s16le -f wav
