#!/usr/bin/env bash
# A file whose time stamps repeat, as recordings joined by copying bytes
# have. In OUT_DIR/decoder:
#   h264_opus_repeated.mkv   0.12 s of 64x48 H.264 at 25 fps (grey frames at
#                            luma 16 + 4 x the frame number) and Opus, in Matroska
#                            with its one cluster written twice, so both
#                            copies of each packet have one time stamp; its
#                            index names the first copy
#   mpeg2_mp2_repeated.mpg   0.4 s of 64x48 MPEG-2 video at 25 fps (grey
#                            frames as above) and MP2, in an MPEG program
#                            stream written twice over; each audio PES holds
#                            several frames, which the parser cuts apart and
#                            gives no file offset but the first
# Usage: repeated_times.sh OUT_DIR (existing files are kept).
set -euo pipefail
out=${1:?usage: repeated_times.sh OUT_DIR}/decoder
mkdir -p "$out"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
ramp="nullsrc=s=64x48:r=25:d=0.12,geq=lum='16+4*N':cb=128:cr=128,format=yuv420p"

# Byte offset of the first (or last) Matroska element with ID $2 in file $1.
element() { LC_ALL=C grep -obUaP "$2" "$1" | "$3" -1 | cut -d: -f1; }

target="$out/h264_opus_repeated.mkv"
if [[ ! -e "$target" ]]; then
  once="$out/tmp.repeated-once.mkv"
  "${ff[@]}" -f lavfi -i "$ramp" -f lavfi -i "sine=f=440:r=48000:d=0.12" -ac 2 \
    -c:v libx264 -preset ultrafast -g 25 -crf 8 -c:a libopus -b:a 32k "$once"
  cluster=$(element "$once" '\x1f\x43\xb6\x75' head)  # the one cluster
  cues=$(element "$once" '\x1c\x53\xbb\x6b' tail)     # the index after it
  {
    head -c "$cues" "$once"
    tail -c +$((cluster + 1)) "$once" | head -c $((cues - cluster))
    tail -c +$((cues + 1)) "$once"
  } >"$target.tmp"
  rm -f "$once"
  mv "$target.tmp" "$target"
fi

target="$out/mpeg2_mp2_repeated.mpg"
if [[ ! -e "$target" ]]; then
  once="$out/tmp.repeated-once.mpg"
  "${ff[@]}" -f lavfi -i "${ramp/d=0.12/d=0.4}" -f lavfi -i "sine=f=440:r=48000:d=0.4" \
    -c:v mpeg2video -g 5 -c:a mp2 -b:a 64k -f vob "$once"
  cat "$once" "$once" >"$target.tmp"
  rm -f "$once"
  mv "$target.tmp" "$target"
fi
