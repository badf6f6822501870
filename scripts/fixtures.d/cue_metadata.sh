#!/usr/bin/env bash
# Fixtures for cue metadata loading: a 2 s clip black throughout, a 2 s clip
# black for its first 0.4 s then white, a 48-frame PNG sequence
# (frame_0001-0048.png, 24 fps) and 4 KiB of pseudo-random bytes named as a
# movie. Usage: cue_metadata.sh OUT_DIR. Files that exist are kept.
set -euo pipefail
out=${1:?usage: cue_metadata.sh OUT_DIR}/metadata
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

make black_2s.mp4 -f lavfi -i "color=c=black:s=64x36:r=24:d=2,format=yuv420p" \
    -c:v libx264 -preset ultrafast -g 12
make dark_then_white.mp4 -f lavfi -i "nullsrc=s=64x36:r=24:d=2,geq=lum='if(lt(T,0.4),16,235)':cb=128:cr=128,format=yuv420p" \
    -c:v libx264 -preset ultrafast -g 12

if [[ ! -e "$out/sequence48/frame_0048.png" ]]; then
    rm -rf "$out/sequence48.tmp"
    mkdir -p "$out/sequence48.tmp"
    "${ff[@]}" -f lavfi -i "testsrc=s=64x36:r=24" -frames:v 48 "$out/sequence48.tmp/frame_%04d.png"
    rm -rf "$out/sequence48"
    mv "$out/sequence48.tmp" "$out/sequence48"
fi

if [[ ! -e "$out/random_bytes.mov" ]]; then
    # A fixed generator, so every machine gets the same bytes.
    LC_ALL=C awk 'BEGIN { srand(18); for (i = 0; i < 4096; i++) printf "%c", int(rand() * 256) }' \
        > "$out/random_bytes.tmp"
    mv "$out/random_bytes.tmp" "$out/random_bytes.mov"
fi
