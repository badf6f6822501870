#!/usr/bin/env bash
# Looping clips whose frames carry their frame number, in OUT_DIR/loops.
#   count25_h264.mp4  H.264 (keyframe every 10), 64x48, 30 frames
#                     at 25 fps, frame n flat grey at luma 16 + 4 n (as the
#                     seek fixtures, so tests read it back the same way)
#   count25_hapq.mov  the same frames in HAP Q
# Every file's frame times are checked with ffprobe after it is made.
#
# The loop and scrub benchmarks ask for larger clips into their own folders:
#   loops.sh OUT_DIR FRAMES FPS WIDTHxHEIGHT [CODECS]
# makes count_h264.mp4 (keyframe every second) and count_hapq.mov (CODECS,
# default "h264 hapq", names the ones to make) with
# FRAMES frames at FPS, frame n flat RGB with red 8 + 16 (n mod 16), green
# 8 + 16 (n / 16 mod 16) and blue 8 + 16 (n / 256 mod 16): up to 4096
# numbered frames that survive 4:2:0 and HAP Q's block compression.
# Existing files are kept.
set -euo pipefail
out=${1:?usage: loops.sh OUT_DIR [FRAMES FPS WIDTHxHEIGHT]}/loops
mkdir -p "$out"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

# check FILE FRAMES FPS: the file holds FRAMES frames at times n / FPS.
check() {
    local got
    got=$(ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 "$1" \
        | tr -d ',' | sed '/^$/d' | tr '\n' ' ')
    if ! awk -v got="$got" -v n="$2" -v fps="$3" 'BEGIN {
            if (split(got, g, " ") != n) exit 1;
            for (i = 1; i <= n; ++i) { d = g[i] - (i - 1) / fps; if (d > 0.0001 || d < -0.0001) exit 1 }
        }'; then
        echo "loops.sh: $1 does not hold $2 frames at $3 fps: [$got]" >&2
        return 1
    fi
}

# make NAME FRAMES FPS ARGS...: writes $out/NAME through a temporary file.
make() {
    local file="$out/$1" frames=$2 fps=$3
    [[ -e "$file" ]] && return 0
    local tmp="$out/tmp.$1"
    "${ff[@]}" "${@:4}" "$tmp" || { rm -f "$tmp"; return 1; }
    check "$tmp" "$frames" "$fps" || { rm -f "$tmp"; return 1; }
    mv "$tmp" "$file"
}

if [[ $# -ge 4 ]]; then
    frames=$2 fps=$3 size=$4 codecs=" ${5:-h264 hapq} "
    src="nullsrc=s=$size:r=$fps,format=gbrp,geq=r='8+16*mod(N,16)':g='8+16*mod(floor(N/16),16)':b='8+16*mod(floor(N/256),16)',trim=end_frame=$frames"
    if [[ $codecs == *" h264 "* ]]; then
        make count_h264.mp4 "$frames" "$fps" -f lavfi -i "$src" \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -g "$fps"
    fi
    if [[ $codecs == *" hapq "* ]]; then
        make count_hapq.mov "$frames" "$fps" -f lavfi -i "$src" -c:v hap -format hap_q -pix_fmt rgba
    fi
    exit 0
fi

grey="nullsrc=s=64x48:r=25,geq=lum='16+4*N':cb=128:cr=128,format=yuv420p,trim=end_frame=30"
make count25_h264.mp4 30 25 -f lavfi -i "$grey" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10
make count25_hapq.mov 30 25 -f lavfi -i "$grey" -c:v hap -format hap_q -pix_fmt rgba
