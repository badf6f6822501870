#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets that read media files, with the
# ffmpeg command line (and heif-enc for HEIC), into OUT_DIR/<target>/. Tiny
# clips and stills of a few kB each: every container, codec and pixel layout
# the product meets, not long files. Most targets read one to three option
# bytes before the file (see each target's header); those are written in
# front of the file here. Deterministic; never touches the network.
# Usage: make-seeds.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make-seeds.sh OUT_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/tv-fuzz-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# seed TARGET NAME FILE [BYTE...]: FILE with the option bytes (decimal) in front.
seed() {
  local target=$1 name=$2 file=$3
  shift 3
  mkdir -p "$out/$target"
  {
    for byte in "$@"; do printf "\\$(printf '%03o' "$byte")"; done
    cat "$file"
  } >"$out/$target/$name"
}

video() { echo "testsrc2=size=${1}:rate=${2}:duration=${3}"; }
tone() { echo "sine=frequency=440:sample_rate=${1}:duration=${2}"; }

# ---- media files -------------------------------------------------------------
m=$work/media
mkdir -p "$m"
ff -f lavfi -i "$(video 32x18 10 1.2)" -f lavfi -i "$(tone 48000 1.2)" \
  -c:v libx264 -preset ultrafast -g 5 -pix_fmt yuv420p -c:a aac -b:a 32k -shortest "$m/h264-aac.mp4"
ff -f lavfi -i "$(video 24x16 25 0.4),format=rgba" -c:v hap -format hap_alpha -compressor snappy "$m/hap.mov"
# Reordered frames with PCM: the players open it from its header alone.
ff -f lavfi -i "$(video 32x18 10 1.2)" -f lavfi -i "$(tone 8000 1.2)" \
  -c:v libx264 -preset veryfast -bf 2 -g 10 -pix_fmt yuv420p -c:a pcm_s16le -shortest "$m/h264-bframes-pcm.mov"
ff -f lavfi -i "$(video 16x16 25 0.2)" -f lavfi -i "$(tone 8000 0.2)" \
  -c:v mjpeg -q:v 31 -pix_fmt yuvj420p -c:a pcm_s16le -shortest "$m/mjpeg-pcm.mov"
# Variable frame rate: frames at 0, 0.4 and 0.8 s.
ff -f lavfi -i "$(video 32x18 10 1.2),select='not(mod(n\,4))',setpts=N*0.4/TB" -f lavfi -i "$(tone 48000 1.2)" \
  -fps_mode passthrough -c:v libx264 -preset ultrafast -c:a libopus -b:a 16k "$m/vfr-opus.mkv"
ff -f lavfi -i "$(video 16x16 20 1.3)" -f lavfi -i "$(tone 8000 1.3)" \
  -c:v mpeg4 -q:v 31 -c:a pcm_u8 -shortest "$m/mpeg4-20fps.avi"
ff -f lavfi -i "$(video 32x18 25 0.3)" -f lavfi -i "$(tone 48000 0.3)" \
  -c:v mpeg2video -q:v 20 -c:a mp2 -b:a 64k -shortest "$m/mpeg2-mp2.ts"
ff -f lavfi -i "$(video 32x18 25 0.3)" -f lavfi -i "$(tone 48000 0.3)" \
  -c:v libvpx -b:v 20k -c:a libvorbis -aq 0 -shortest "$m/vp8-vorbis.webm"
ff -f lavfi -i "$(tone 8000 0.3)" -ac 2 -c:a pcm_s16le "$m/stereo.wav"
ff -f lavfi -i "$(tone 8000 0.05)" -ac 6 -c:a pcm_f32le "$m/six-channels-float.wav"
ff -f lavfi -i "$(tone 44100 0.3)" -c:a libmp3lame -b:a 32k "$m/mono.mp3"
ff -f lavfi -i "$(tone 96000 0.1)" -ac 2 -c:a flac "$m/stereo-96k.flac"
ff -f lavfi -i "$(tone 44100 0.3)" -c:a libvorbis -aq 0 "$m/mono.ogg"
ff -f lavfi -i "$(tone 48000 0.3)" -ac 2 -c:a aac -b:a 24k "$m/stereo.m4a"
ff -f lavfi -i "$(tone 32000 0.2)" -c:a pcm_s24be "$m/mono.aiff"
ff -f lavfi -i "$(tone 8000 0.2)" -c:a pcm_s16be "$m/mono.au"

# MediaDecoder: extension byte (mp4 mov mkv avi wav ts mxf webm mp3 flac ogg
# m4a), then start time (0 0.04 0.5 1.13 30 -1 NaN 1e18) + 8 x order
# (taking turns, video first, audio first) + 128 for small queue bounds.
d=tv_fuzz_media_decoder
seed $d h264-aac.mp4 "$m/h264-aac.mp4" 0 0
seed $d h264-aac-at-1.13-small-queues.mp4 "$m/h264-aac.mp4" 0 $((3 + 8 + 128))
seed $d hap.mov "$m/hap.mov" 1 1
seed $d h264-bframes-pcm.mov "$m/h264-bframes-pcm.mov" 1 0
seed $d mjpeg-pcm-video-first.mov "$m/mjpeg-pcm.mov" 1 $((0 + 8 + 128))
seed $d vfr-opus-at-0.5.mkv "$m/vfr-opus.mkv" 2 2
seed $d mpeg4-20fps-at-1.13.avi "$m/mpeg4-20fps.avi" 3 $((3 + 16))
seed $d stereo.wav "$m/stereo.wav" 4 0
seed $d mpeg2-mp2-past-end.ts "$m/mpeg2-mp2.ts" 5 4
seed $d vp8-vorbis-huge-start.webm "$m/vp8-vorbis.webm" 7 7
seed $d mono.mp3 "$m/mono.mp3" 8 6
seed $d stereo-96k.flac "$m/stereo-96k.flac" 9 5
seed $d mono.ogg "$m/mono.ogg" 10 0
seed $d stereo.m4a "$m/stereo.m4a" 11 0

# MediaDemuxer: extension byte (mp4 mov mkv avi wav ts mxf webm), then the
# small queue bound (1 + byte % 8 packets), then the turns both readers take
# before one stalls.
d=tv_fuzz_media_demuxer
seed $d h264-aac.mp4 "$m/h264-aac.mp4" 0 0 0
seed $d h264-aac-stall-late.mp4 "$m/h264-aac.mp4" 0 1 9
seed $d mjpeg-pcm.mov "$m/mjpeg-pcm.mov" 1 2 2
seed $d vfr-opus.mkv "$m/vfr-opus.mkv" 2 1 0
seed $d mpeg4-20fps.avi "$m/mpeg4-20fps.avi" 3 3 12
seed $d mpeg2-mp2.ts "$m/mpeg2-mp2.ts" 5 0 4
seed $d vp8-vorbis.webm "$m/vp8-vorbis.webm" 7 4 1
"$(dirname "$0")/media/make-demuxer-seeds.sh" "$out/$d"

# AudioPCMReader: extension byte (wav mp3 flac ogg m4a mp4 mkv aiff au mov),
# then the highest rate (8000 22050 44100 48000 96000).
d=tv_fuzz_pcm_reader
seed $d stereo.wav "$m/stereo.wav" 0 0
seed $d six-channels-float.wav "$m/six-channels-float.wav" 0 3
seed $d mono.mp3 "$m/mono.mp3" 1 2
seed $d stereo-96k.flac "$m/stereo-96k.flac" 2 4
seed $d mono.ogg "$m/mono.ogg" 3 0
seed $d stereo.m4a "$m/stereo.m4a" 4 1
seed $d h264-aac.mp4 "$m/h264-aac.mp4" 5 0
seed $d vfr-opus.mkv "$m/vfr-opus.mkv" 6 3
seed $d mono.aiff "$m/mono.aiff" 7 0
seed $d mono.au "$m/mono.au" 8 0
seed $d mjpeg-pcm.mov "$m/mjpeg-pcm.mov" 9 0

# AudioWaveformLoader: extension byte (wav mp3 flac ogg m4a mp4 mkv mov),
# then overview points + 8 and envelope values per second + 4.
d=tv_fuzz_waveform
seed $d stereo.wav "$m/stereo.wav" 0 128 24
seed $d six-channels-float.wav "$m/six-channels-float.wav" 0 9 5
seed $d mono.mp3 "$m/mono.mp3" 1 250 255
seed $d stereo-96k.flac "$m/stereo-96k.flac" 2 8 0
seed $d mono.ogg "$m/mono.ogg" 3 100 4
seed $d stereo.m4a "$m/stereo.m4a" 4 20 14
seed $d hap-no-sound.mov "$m/hap.mov" 7 40 24

# ---- still images ------------------------------------------------------------
s=$work/stills
mkdir -p "$s"
still() { # NAME SIZE PIX_FMT CODEC [ARGS...]
  local name=$1 size=$2 format=$3 codec=$4
  shift 4
  ff -f lavfi -i "$(video "$size" 1 1),format=$format" -frames:v 1 -c:v "$codec" "$@" "$s/$name"
}
still rgb24.png 7x5 rgb24 png
still rgba64.png 5x3 rgba64be png
still gray16.png 6x4 gray16be png
still pal8.png 9x3 pal8 png
still yuv420.jpg 17x9 yuvj420p mjpeg -q:v 10
still yuv444.jpg 8x8 yuvj444p mjpeg -q:v 10
still rgb24.tif 5x4 rgb24 tiff
still rgba-deflate.tif 5x4 rgba tiff -compression_algo deflate
still half.exr 4x3 gbrapf32le exr -format half
still float.exr 3x3 gbrpf32le exr -format float -compression zip1
still lossy.webp 9x7 yuv420p libwebp -quality 10
still alpha.webp 6x6 yuva420p libwebp -lossless 1
still rgba.tga 5x3 bgra targa
still rgb24.bmp 7x3 bgr24 bmp
still rgb24-odd.dpx 5x3 rgb24 dpx
still rgba.dpx 3x2 rgba dpx
still rgb48-odd.dpx 3x2 rgb48le dpx
still gbrp10.dpx 4x2 gbrp10le dpx
still gbrp12.dpx 3x3 gbrp12le dpx
if command -v heif-enc >/dev/null 2>&1; then
  still heif-source.png 16x16 rgb24 png
  heif-enc -q 10 -o "$s/small.heic" "$s/heif-source.png" >/dev/null 2>&1 || rm -f "$s/small.heic"
fi

# StillImageDecoder: extension byte (png jpg tif exr webp tga bmp dpx heic),
# then options: pixel format (auto bgra8 rgba16f) + 3 x alpha mode
# (premultiplied straight ignore) + 9 x colour space (sRGB rec709 linear ACEScg).
d=tv_fuzz_still_image
seed $d rgb24.png "$s/rgb24.png" 0 0
seed $d rgba64-rec709.png "$s/rgba64.png" 0 $((2 + 9))
seed $d gray16.png "$s/gray16.png" 0 1
seed $d pal8-ignore-alpha.png "$s/pal8.png" 0 $((1 + 6))
seed $d yuv420.jpg "$s/yuv420.jpg" 1 0
seed $d yuv444-acescg.jpg "$s/yuv444.jpg" 1 $((2 + 27))
seed $d rgb24.tif "$s/rgb24.tif" 2 0
seed $d rgba-deflate-straight.tif "$s/rgba-deflate.tif" 2 $((1 + 3))
seed $d half.exr "$s/half.exr" 3 0
seed $d float-linear.exr "$s/float.exr" 3 $((2 + 18))
seed $d lossy.webp "$s/lossy.webp" 4 0
seed $d alpha.webp "$s/alpha.webp" 4 $((1 + 3))
seed $d rgba.tga "$s/rgba.tga" 5 0
seed $d rgb24.bmp "$s/rgb24.bmp" 6 1
seed $d rgb24-odd.dpx "$s/rgb24-odd.dpx" 7 0
seed $d rgb48-odd.dpx "$s/rgb48-odd.dpx" 7 2
seed $d gbrp10.dpx "$s/gbrp10.dpx" 7 1
[[ -e "$s/small.heic" ]] && seed $d small.heic "$s/small.heic" 8 0

# DPXDecoder on its own: the files as they are.
d=tv_fuzz_dpx
for f in "$s"/*.dpx; do seed $d "$(basename "$f")" "$f"; done

# HAP frames: codec byte (Hap1 Hap5 HapY HapM HapA Hap7), then width - 1 and
# height - 1, then one frame as the movie holds it.
d=tv_fuzz_hap
hap_frame() { # NAME CODEC_INDEX FORMAT COMPRESSOR CHUNKS WIDTH HEIGHT
  local name=$1 codec=$2 format=$3 compressor=$4 chunks=$5 width=$6 height=$7
  ff -f lavfi -i "$(video "${width}x${height}" 25 0.04),format=rgba" \
    -c:v hap -format "$format" -compressor "$compressor" -chunks "$chunks" "$work/$name.mov"
  ff -i "$work/$name.mov" -map 0:v -frames:v 1 -c copy -f data "$work/$name.frame"
  seed $d "$name" "$work/$name.frame" "$codec" $((width - 1)) $((height - 1))
}
hap_frame hap-plain-20x12 0 hap none 1 20 12
hap_frame hap-snappy-4-chunks-20x12 0 hap snappy 4 20 12
hap_frame hap-alpha-snappy-12x8 1 hap_alpha snappy 1 12 8
hap_frame hap-q-snappy-2-chunks-20x12 2 hap_q snappy 2 20 12

touch "$out/.stamp"
