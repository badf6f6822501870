#!/usr/bin/env bash
# Damaged files on which a demuxer reading one stream alone, or after a seek,
# gives other packets than one reading the file from its start. In
# OUT_DIR/decoder:
#   mpeg4_pcm_damaged_block.mkv  0.8 s of 64x48 MPEG-4 video at 25 fps (grey
#                                frames at luma 16 + 4 x the frame number)
#                                and 8 kHz PCM in 20 ms blocks, in clusters
#                                of 0.4 s; the video block at 0.32 s states
#                                lacing whose frame sizes cannot be read, so
#                                a demuxer reading both tracks drops the rest
#                                of that cluster
#   mpeg4_pcm_mixed_chunk_tags.avi
#                                a damaged AVI that the demuxer fuzzer found
#                                (its input without the three leading bytes
#                                that choose how it is read): PCM chunks tagged
#                                as video after a stray movi list, which
#                                FFmpeg takes or skips depending on the chunk
#                                tags it has seen before
# Usage: damaged_containers.sh OUT_DIR (existing files are kept).
set -euo pipefail
out=${1:?usage: damaged_containers.sh OUT_DIR}/decoder
corpus=$(cd "$(dirname "$0")/../../fuzz/media/corpus/tv_fuzz_media_demuxer" && pwd)
mkdir -p "$out"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
ramp="nullsrc=s=64x48:r=25:d=0.8,geq=lum='16+4*N':cb=128:cr=128,format=yuv420p"

target="$out/mpeg4_pcm_damaged_block.mkv"
if [[ ! -e "$target" ]]; then
  "${ff[@]}" -f lavfi -i "$ramp" -f lavfi -i "sine=f=440:r=8000:d=0.8:samples_per_frame=160" \
    -c:v mpeg4 -g 25 -c:a pcm_s16le -cluster_time_limit 400 "$target.tmp.mkv"
  # A packet's offset is its block's track number, which the 16-bit time
  # and the flags follow: EBML lacing of two frames, the first one's size an
  # invalid number.
  block=$(ffprobe -v error -select_streams v -show_entries packet=pts_time,pos -of csv=p=0 "$target.tmp.mkv" |
    awk -F, '$1 == "0.320000" { print $2 }')
  [[ -n "$block" ]] || { echo "damaged_containers.sh: no video block at 0.32 s" >&2; exit 1; }
  printf '\x86\x01\x00' | dd of="$target.tmp.mkv" bs=1 seek=$((block + 3)) conv=notrunc status=none
  mv "$target.tmp.mkv" "$target"
fi

target="$out/mpeg4_pcm_mixed_chunk_tags.avi"
if [[ ! -e "$target" ]]; then
  tail -c +4 "$corpus/avi-chunk-tags-mixed-after-seek.avi" >"$target.tmp"
  mv "$target.tmp" "$target"
fi
