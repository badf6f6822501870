#!/usr/bin/env bash
# Still-image fixtures for the still decoder: the same 64x36 picture of three
# stripes (red 0-23, grey 0x808080 24-39, blue 40-63) in every still format
# ffmpeg writes, a half-transparent red PNG, a 16-bit TIFF, and a short EXR
# sequence (plate.1001-1006.exr) without plate.1003.exr. HEIC is made with
# heif-enc when it is installed. Usage: stills.sh OUT_DIR. Files that exist
# are kept.
set -euo pipefail
out=${1:?usage: stills.sh OUT_DIR}
mkdir -p "$out/stills"
dir="$out/stills"

stripes="color=c=0xFF0000:s=24x36[r];color=c=0x808080:s=16x36[g];color=c=0x0000FF:s=24x36[b];[r][g][b]hstack=inputs=3"

make_still() {  # NAME EXTRA_ARGS...
    local file="$dir/$1"
    shift
    [[ -e "$file" ]] && return 0
    local tmp="$dir/tmp.$(basename "$file")"
    ffmpeg -nostdin -hide_banner -loglevel error -y -filter_complex "$stripes" -frames:v 1 "$@" "$tmp"
    mv "$tmp" "$file"
}

make_still stripes.png -pix_fmt rgb24
make_still stripes.jpg -pix_fmt yuvj444p -q:v 1
make_still stripes.tiff -pix_fmt rgb24
make_still stripes.webp -c:v libwebp -lossless 1
make_still stripes.tga -pix_fmt bgr24
make_still stripes.bmp -pix_fmt bgr24

# Deep stripes are written from exact raw samples: ffmpeg's own conversion
# from 8 bits rounds red to 0xFCFC. The TIFF's grey is 0x8000, half way
# between 8-bit 127 and 128; the EXR's 0.50196 is 0x80.
make_raw_still() {  # NAME PIX_FMT PERL_PACK_PROGRAM
    local file="$dir/$1"
    [[ -e "$file" ]] && return 0
    perl -e "$3" > "$dir/tmp.$1.raw"
    ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt "$2" -s 64x36 -i "$dir/tmp.$1.raw" \
        -frames:v 1 -pix_fmt "$2" "$dir/tmp.$1"
    rm -f "$dir/tmp.$1.raw"
    mv "$dir/tmp.$1" "$file"
}
make_raw_still stripes16.tiff rgb48le '
    for $y (0..35) { for $x (0..63) {
        print pack("v3", $x < 24 ? (65535, 0, 0) : $x < 40 ? (32768, 32768, 32768) : (0, 0, 65535));
    } }'
# Planar float: the G plane, then B, then R.
make_raw_still stripes.exr gbrpf32le '
    my $grey = 32896 / 65535;
    for $plane (0..2) { for $y (0..35) { for $x (0..63) {
        my @rgb = $x < 24 ? (1, 0, 0) : $x < 40 ? ($grey, $grey, $grey) : (0, 0, 1);
        print pack("f<", $rgb[(1, 2, 0)[$plane]]);
    } } }'

# The most compressible lossy WebP the encoder writes: one flat colour, at
# its lowest quality (about 3.4 bits per 16 x 16 block in the partition
# that holds the block modes).
if [[ ! -e "$dir/flat_lossy.webp" ]]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "color=c=black:s=2048x1152" \
        -frames:v 1 -c:v libwebp -lossless 0 -q:v 0 "$dir/tmp.flat_lossy.webp"
    mv "$dir/tmp.flat_lossy.webp" "$dir/flat_lossy.webp"
fi

if [[ ! -e "$dir/half_red.png" ]]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "color=c=0xFF000080:s=64x36,format=rgba" \
        -frames:v 1 -pix_fmt rgba "$dir/tmp.half_red.png"
    mv "$dir/tmp.half_red.png" "$dir/half_red.png"
fi

if [[ ! -e "$dir/stripes.heic" ]] && command -v heif-enc >/dev/null 2>&1; then
    heif-enc -q 95 -o "$dir/tmp.stripes.heic" "$dir/stripes.png" >/dev/null 2>&1 \
        && mv "$dir/tmp.stripes.heic" "$dir/stripes.heic" || rm -f "$dir/tmp.stripes.heic"
fi

# plate.1001.exr .. plate.1006.exr without plate.1003.exr.
seq="$out/exr_sequence"
if [[ ! -e "$seq/plate.1006.exr" ]]; then
    rm -rf "$seq.tmp"
    mkdir -p "$seq.tmp"
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=64x36:rate=24" \
        -frames:v 6 -start_number 1001 -pix_fmt gbrpf32le "$seq.tmp/plate.%04d.exr"
    rm -f "$seq.tmp/plate.1003.exr"
    rm -rf "$seq"
    mv "$seq.tmp" "$seq"
fi
