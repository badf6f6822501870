#!/usr/bin/env bash
# Movies for the media decoder tests, in OUT_DIR/decoder. Every video frame
# is flat grey at luma 16 + 4 x its frame number, so a test can tell which
# frame it got; the audio is a 440 Hz sine.
#   h264_aac.mp4          64x48, 2 s at 25 fps, keyframe every 25 frames,
#                         B-frames, stereo AAC at 48 kHz, index at the front
#   h264_aac_offset.ts    the same in MPEG-TS, starting at 11.4 s
#   h264_aac_trimmed.mp4  the same cut at 0.5 s without re-encoding: an edit
#                         list hides the frames before the cut
#   hap_q_pcm.mov         HAP Q 64x48, 1 s at 25 fps, with 16-bit PCM
#   colour_bt709.mp4      one colour (R 192, G 64, B 32) tagged BT.709
#   colour_untagged.mp4   the same colour, BT.601 and untagged
# Usage: media_decoder.sh OUT_DIR (existing files are kept).
set -euo pipefail
out=${1:?usage: media_decoder.sh OUT_DIR}/decoder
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

ramp() {  # DURATION
    echo "nullsrc=s=64x48:r=25:d=$1,geq=lum='16+4*N':cb=128:cr=128,format=yuv420p"
}

make h264_aac.mp4 -f lavfi -i "$(ramp 2)" -f lavfi -i "sine=f=440:r=48000:d=2" -ac 2 \
    -c:v libx264 -preset ultrafast -g 25 -keyint_min 25 -sc_threshold 0 -bf 2 -crf 8 \
    -c:a aac -b:a 96k -movflags +faststart
make h264_aac_offset.ts -i "$out/h264_aac.mp4" -c copy -output_ts_offset 10 -f mpegts
make h264_aac_trimmed.mp4 -ss 0.5 -i "$out/h264_aac.mp4" -c copy -f mp4
make hap_q_pcm.mov -f lavfi -i "$(ramp 1)" -f lavfi -i "sine=f=440:r=48000:d=1" -ac 2 \
    -c:v hap -format hap_q -pix_fmt rgba -c:a pcm_s16le
make colour_bt709.mp4 -f lavfi -i "color=c=0xC04020:s=64x64:r=25:d=0.2" \
    -vf "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p" \
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv \
    -c:v libx264 -preset ultrafast -crf 1 -f mp4
make colour_untagged.mp4 -f lavfi -i "color=c=0xC04020:s=64x64:r=25:d=0.2" \
    -vf "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p" \
    -c:v libx264 -preset ultrafast -crf 1 -f mp4
