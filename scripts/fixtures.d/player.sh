#!/usr/bin/env bash
# Media-player fixtures: a short H.264 movie with AAC audio, an audio-only
# WAV, a video-only H.264 movie at 10 fps (frame times 0, 0.1, 0.2, ...),
# a 4 s rising ramp, an audio-only and a video-only file cut off in the
# middle of their media data (their index promises packets the file no longer holds, so
# decoding fails part-way), a movie cut off before its index (which it
# keeps at the end, so it cannot be opened at all) and a file of text
# named like a movie. No B-frames, so frames leave the decoder in the
# order they are stored. Usage: player.sh OUT_DIR. Files that exist are kept.
set -euo pipefail
out=${1:?usage: player.sh OUT_DIR}
mkdir -p "$out/player"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
h264=(-c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p)

# make NAME ARGS...: writes $out/player/NAME through a temporary file.
make() {
    local file="$out/player/$1"
    [[ -e "$file" ]] && return 0
    local tmp="$out/player/tmp.$1"
    "${ff[@]}" "${@:2}" "$tmp" || { rm -f "$tmp"; return 1; }
    mv "$tmp" "$file"
}

# cut NAME SOURCE PERCENT: the first PERCENT % of SOURCE's bytes.
cut() {
    local file="$out/player/$1"
    [[ -e "$file" ]] && return 0
    local size
    size=$(stat -c %s "$out/player/$2")
    head -c $((size * $3 / 100)) "$out/player/$2" >"$out/player/tmp.$1"
    mv "$out/player/tmp.$1" "$file"
}

sine="aevalsrc=exprs=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*440*t):sample_rate=48000"

# 1 s of 64x36 at 25 fps with 1 s of stereo 48 kHz AAC.
make av_h264_aac.mp4 -f lavfi -i "testsrc2=size=64x36:rate=25:duration=1" -f lavfi -i "$sine:duration=1" \
    "${h264[@]}" -c:a aac -b:a 128k -movflags +faststart
# 0.5 s of stereo 48 kHz PCM.
make audio_only.wav -f lavfi -i "$sine:duration=0.5" -c:a pcm_s16le
# 10 frames of 64x36 at 10 fps.
make video_only_10fps.mp4 -f lavfi -i "testsrc2=size=64x36:rate=10" -frames:v 10 "${h264[@]}" -g 10 \
    -movflags +faststart
# Index at the front, data cut off half-way.
make audio_full.m4a -f lavfi -i "$sine:duration=4" -c:a aac -b:a 192k -movflags +faststart
cut audio_truncated.m4a audio_full.m4a 50
make video_full.mp4 -f lavfi -i "testsrc2=size=320x180:rate=25:duration=4" "${h264[@]}" -g 1 \
    -movflags +faststart
cut video_truncated.mp4 video_full.mp4 50
# Index at the end, cut off before it.
make video_index_last.mp4 -f lavfi -i "testsrc2=size=64x36:rate=10" -frames:v 10 "${h264[@]}" -g 10
cut video_index_cut.mp4 video_index_last.mp4 50
[[ -e "$out/player/not_media.mp4" ]] || printf 'not a movie\n%.0s' {1..64} >"$out/player/not_media.mp4"
# 4 s of a rising ramp (sample = t / 4 on both channels) in 32-bit float:
# rendered in order, the samples never fall.
make ramp.wav -f lavfi -i "aevalsrc=exprs=t/4|t/4:sample_rate=48000:duration=4" -c:a pcm_f32le
