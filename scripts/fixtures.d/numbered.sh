#!/usr/bin/env bash
# Numbered clips: every frame is one flat colour that says which clip and
# which frame it is, so a test or benchmark can tell from any pixel of a
# program frame what is on air (and black from both). Clips 0 to 3, 30 fps,
# 1 s (frames 0 to 29), in H.264 (.mp4, no B-frames, one key frame) and in
# HAP (.mov, Snappy). Frame n of clip c:
#   red   = (n mod 16) * 16 + 8
#   green = (n div 16 mod 16) * 16 + 8
#   blue  = c * 64 + (n div 256 mod 4) * 16 + 8
# (every channel at least 8, steps of 16 survive both codecs' rounding;
# frames up to 1023). Made at 64x36, then scaled without filtering.
# Usage: numbered.sh OUT_DIR [WIDTHxHEIGHT] [SECONDS]; the tests' fixtures
# are 320x240 (the master renderer's smallest canvas, so its frames pass
# through), 1 s; benchmarks ask for their own size and length. Files that
# exist are kept.
set -euo pipefail
out=${1:?usage: numbered.sh OUT_DIR [WIDTHxHEIGHT] [SECONDS]}
size=${2:-320x240}
seconds=${3:-1}
mkdir -p "$out/numbered"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

# make CLIP CODEC: $out/numbered/clipCLIP_SIZE_SECONDSs.(mp4|mov)
make() {
    local clip=$1 codec=$2 ext args
    case $codec in
    h264)
        ext=mp4
        args=(-c:v libx264 -preset ultrafast -bf 0 -g 100000 -pix_fmt yuv420p -movflags +faststart)
        ;;
    hap)
        ext=mov
        args=(-c:v hap -format hap -compressor snappy)
        ;;
    esac
    local file="$out/numbered/clip${clip}_${size}_${seconds}s.$ext"
    [[ -e "$file" ]] && return 0
    local colours="geq=r='mod(N\,16)*16+8':g='mod(floor(N/16)\,16)*16+8':b='$clip*64+mod(floor(N/256)\,4)*16+8'"
    local graph="color=black:size=64x36:rate=30:duration=$seconds,format=rgb24,$colours"
    graph+=",scale=${size/x/:}:flags=neighbor"
    [[ $codec == hap ]] && graph+=",format=rgba"
    local tmp="$out/numbered/tmp.clip${clip}_${size}_${seconds}s.$ext"
    "${ff[@]}" -f lavfi -i "$graph" "${args[@]}" "$tmp" || { rm -f "$tmp"; return 1; }
    mv "$tmp" "$file"
}

for clip in 0 1 2 3; do
    make "$clip" h264
    make "$clip" hap
done
