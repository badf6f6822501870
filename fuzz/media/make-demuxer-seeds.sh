#!/usr/bin/env bash
# Extra seeds for tv_fuzz_media_demuxer that reach the demuxer paths where a
# detached stream's private demuxer could cut a packet differently from the
# shared one: chunks split into several packets (AVI PCM, MXF clip wrapping),
# laced Matroska blocks, parser-cut elementary streams (MPEG-PS, raw H.264,
# MPEG-TS), packets without a file offset (Ogg, FLV), equal time stamps,
# and files cut short near their end. Each file gets the three option bytes
# in front (extension, small queue bound, turns). Deterministic.
# Usage: make-demuxer-seeds.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make-demuxer-seeds.sh OUT_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/tv-demux-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
seed() {
  local name=$1 file=$2
  shift 2
  {
    for byte in "$@"; do printf "\\$(printf '%03o' "$byte")"; done
    cat "$file"
  } >"$out/$name"
}
# cut NAME FILE BYTES: the file without its last BYTES bytes.
cut_end() { head -c "-$3" "$2" >"$work/$1"; }

v="testsrc2=size=16x16:rate=10:duration=0.8"
a="sine=frequency=440:sample_rate=8000:duration=0.8"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v mpeg4 -q:v 31 -c:a pcm_s16le -shortest "$work/pcm.avi"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v mpeg4 -q:v 31 -c:a pcm_s16le -shortest -max_interleave_delta 0 \
  -audio_preload 3000000 "$work/pcm-late.avi"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v mpeg2video -q:v 31 -c:a mp2 -b:a 32k -shortest -f vob "$work/ps.mpg"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v mpeg2video -q:v 31 -c:a pcm_s16le -ar 48000 -shortest -r 25 -t 0.2 -f mxf "$work/op1a.mxf"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v flv1 -q:v 31 -c:a pcm_s16le -shortest -f flv "$work/flv.flv"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v libtheora -q:v 1 -c:a libvorbis -aq 0 -shortest "$work/theora.ogg"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v libx264 -preset ultrafast -bf 2 -g 4 -c:a mp2 -b:a 32k -shortest "$work/h264-bframes.ts"
ff -f lavfi -i "$v" -c:v libx264 -preset ultrafast -bf 2 -g 4 -f h264 "$work/raw.h264"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v mjpeg -q:v 31 -c:a pcm_s16le -shortest -f matroska "$work/pcm.mkv"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v libvpx -b:v 10k -c:a libopus -b:a 8k -shortest "$work/opus.webm"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v mjpeg -q:v 31 -c:a pcm_s16le -shortest -f mov "$work/pcm.mov"
ff -f lavfi -i "$v" -f lavfi -i "$a" -c:v libx264 -preset ultrafast -bf 2 -g 4 -c:a aac -b:a 16k -shortest \
  -movflags frag_keyframe+empty_moov "$work/fragmented.mp4"
ff -f lavfi -i "$a" -c:a pcm_u8 "$work/u8.wav"

# extension bytes: mp4 0, mov 1, mkv 2, avi 3, wav 4, ts 5, mxf 6, webm 7
seed pcm-split-chunks.avi "$work/pcm.avi" 3 0 2
seed pcm-audio-late.avi "$work/pcm-late.avi" 3 3 1
seed program-stream-as-ts.ts "$work/ps.mpg" 5 2 3
seed program-stream-as-mp4.mp4 "$work/ps.mpg" 0 0 1
seed op1a.mxf "$work/op1a.mxf" 6 1 2
seed flv-as-mov.mov "$work/flv.flv" 1 2 1
seed theora-ogg-as-webm.webm "$work/theora.ogg" 7 1 1
seed h264-bframes.ts "$work/h264-bframes.ts" 5 3 4
seed raw-h264-as-ts.ts "$work/raw.h264" 5 0 1
seed pcm.mkv "$work/pcm.mkv" 2 1 2
seed opus.webm "$work/opus.webm" 7 0 3
seed pcm.mov "$work/pcm.mov" 1 2 2
seed fragmented.mp4 "$work/fragmented.mp4" 0 1 3
seed u8.wav "$work/u8.wav" 4 0 0
for f in pcm.avi pcm-late.avi op1a.mxf pcm.mov pcm.mkv h264-bframes.ts flv.flv theora.ogg ps.mpg; do
  for n in 7 60; do
    cut_end "cut$n-$f" "$work/$f" "$n"
    case $f in
      *.avi) ext=3 ;; *.mxf) ext=6 ;; *.mov) ext=1 ;; *.mkv) ext=2 ;; *.ts) ext=5 ;; *) ext=0 ;;
    esac
    seed "cut$n-$f" "$work/cut$n-$f" "$ext" "$n" 1
  done
done
