#!/usr/bin/env bash
# Still-image fixtures: DPX frames in every pixel format the ffmpeg DPX
# encoder writes (it states a 1664-byte data offset and pads lines to 32
# bits), the 1921 x 1081 mandelbrot whose odd lines add up to more padding
# than the 384 bytes between 1664 and 2048, and a short PNG sequence with one
# frame missing. Usage: images.sh OUT_DIR. Files that exist are kept.
set -euo pipefail
out=${1:?usage: images.sh OUT_DIR}
mkdir -p "$out"

source_args=(-f lavfi -i "testsrc2=size=64x36:rate=24" -frames:v 1)

make_dpx() {  # NAME PIX_FMT [ENCODER_ARGS...]
    local file="$out/ffmpeg_$1.dpx"
    local pix_fmt=$2
    shift 2
    [[ -e "$file" ]] && return 0
    ffmpeg -nostdin -hide_banner -loglevel error -y "${source_args[@]}" \
        -pix_fmt "$pix_fmt" -c:v dpx "$@" "$file.tmp.dpx"
    mv "$file.tmp.dpx" "$file"
}

make_dpx rgb8 rgb24
make_dpx rgba8 rgba
make_dpx rgb10be gbrp10be
make_dpx rgb10le gbrp10le
make_dpx rgb12be gbrp12be
make_dpx rgb12le gbrp12le
make_dpx rgb16be rgb48be
make_dpx rgb16le rgb48le
make_dpx rgba16be rgba64be
make_dpx rgba16le rgba64le
make_dpx abgr8 abgr
make_dpx grey8 gray
make_dpx grey16be gray16be
make_dpx grey16le gray16le
# 16-bit samples of a 10-bit source are written as 10-bit words.
make_dpx rgb10from16le rgb48le -bits_per_raw_sample 10

source_args=(-f lavfi -i "mandelbrot=size=1921x1081" -frames:v 1)
make_dpx mandelbrot1921_rgb8 rgb24
make_dpx mandelbrot1921_rgb12be gbrp12be
make_dpx mandelbrot1921_rgb16le rgb48le

# shot_0001.png .. shot_0010.png without shot_0005.png.
seq="$out/png_sequence"
if [[ ! -e "$seq/shot_0010.png" ]]; then
    rm -rf "$seq.tmp"
    mkdir -p "$seq.tmp"
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=64x36:rate=24" \
        -frames:v 10 -start_number 1 "$seq.tmp/shot_%04d.png"
    rm -f "$seq.tmp/shot_0005.png"
    rm -rf "$seq"
    mv "$seq.tmp" "$seq"
fi
