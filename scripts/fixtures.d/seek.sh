#!/usr/bin/env bash
# Movies for the start-frame tests, in OUT_DIR/seek. Every video frame is
# flat grey at luma 16 + 4 x its frame number (as in the decoder fixtures),
# so a test can tell which frame it got. 64x48, a few frames each.
#   cfr20_mpeg4.avi  MPEG-4 Part 2 in AVI, 20 fps, 30 frames, keyframe every 10
#   cfr25_h264.mkv   H.264 with B-frames in Matroska (1 ms ticks), 25 fps,
#                    30 frames, keyframe every 10
#   ntsc_h264.mp4    H.264 with B-frames at 30000/1001 fps (frame times are no
#                    whole number of microseconds), 30 frames, keyframe every 10
#   vfr_h264.mkv, vfr_h264.mp4, vfr_mpeg4.avi, vfr_hapq.mov
#                    10 frames at the uneven times of VFR_TIMES (keyframe
#                    every 4); each frame states a nominal duration of one
#                    tick of the stated rate, far shorter than the gaps
#   ramp48k.wav      0.5 s of mono 32-bit float at 48 kHz: sample n is n / 192000
#   ramp48k.mkv      the same in 10 ms blocks, time stamps in 1 ms ticks
# Every movie's frame times are checked with ffprobe after it is made.
# Usage: seek.sh OUT_DIR (existing files are kept).
set -euo pipefail
out=${1:?usage: seek.sh OUT_DIR}/seek
mkdir -p "$out"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
VFR_TIMES="0 0.4 0.8 0.84 0.88 0.92 1.3 1.34 1.9 2"

# times FILE: the presentation times of the first video stream, in order.
times() {
    ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 "$1" \
        | tr -d ',' | sed '/^$/d'
}

# check FILE EXPECTED...: the file's frame times are EXPECTED (to 0.1 ms).
check() {
    local file=$1
    shift
    local got
    got=$(times "$file" | tr '\n' ' ')
    if ! awk -v got="$got" -v want="$*" 'BEGIN {
            n = split(got, g, " "); m = split(want, w, " ");
            if (n != m) exit 1;
            for (i = 1; i <= n; ++i) if (g[i] - w[i] > 0.0001 || w[i] - g[i] > 0.0001) exit 1;
        }'; then
        echo "seek.sh: $file has frame times [$got], expected [$*]" >&2
        return 1
    fi
}

# make NAME EXPECTED_TIMES ARGS...: writes $out/NAME through a temporary file
# and checks its frame times.
make() {
    local file="$out/$1" expected=$2
    [[ -e "$file" ]] && return 0
    local tmp="$out/tmp.$1"
    "${ff[@]}" "${@:3}" "$tmp" || { rm -f "$tmp"; return 1; }
    if [[ -n "$expected" ]]; then
        check "$tmp" $expected || { rm -f "$tmp"; return 1; }
    fi
    mv "$tmp" "$file"
}

# grey FRAMES RATE: numbered grey frames at a constant rate.
grey() {
    echo "nullsrc=s=64x48:r=$2,geq=lum='16+4*N':cb=128:cr=128,format=yuv420p,trim=end_frame=$1"
}

# cfr COUNT NUMERATOR DENOMINATOR: the times of COUNT frames at N/D fps.
cfr() {
    awk -v n="$1" -v num="$2" -v den="$3" 'BEGIN { for (i = 0; i < n; ++i) printf "%.6f ", i * den / num }'
}

# vfr TIMEBASE: the grey frames moved to VFR_TIMES, in ticks of TIMEBASE.
vfr() {
    local expr="" close="" i=0 t
    for t in $VFR_TIMES; do
        expr+="if(eq(N,$i),$t,"
        close+=")"
        i=$((i + 1))
    done
    echo "$(grey "$i" 25),settb=$1,setpts='(${expr}N${close})/TB'"
}

h264=(-c:v libx264 -preset ultrafast -crf 8 -bf 2 -sc_threshold 0)

make cfr20_mpeg4.avi "$(cfr 30 20 1)" -f lavfi -i "$(grey 30 20)" -c:v mpeg4 -q:v 2 -g 10
make cfr25_h264.mkv "$(cfr 30 25 1)" -f lavfi -i "$(grey 30 25)" "${h264[@]}" -g 10
make ntsc_h264.mp4 "$(cfr 30 30000 1001)" -f lavfi -i "$(grey 30 30000/1001)" "${h264[@]}" -g 10
make vfr_h264.mkv "$VFR_TIMES" -f lavfi -i "$(vfr 1/1000)" -fps_mode passthrough "${h264[@]}" -g 4
make vfr_h264.mp4 "$VFR_TIMES" -f lavfi -i "$(vfr 1/1000)" -fps_mode passthrough "${h264[@]}" -g 4
# AVI has one frame rate: the gaps are held by empty frames of 10 ms.
make vfr_mpeg4.avi "$VFR_TIMES" -f lavfi -i "$(vfr 1/100)" -fps_mode passthrough -c:v mpeg4 -q:v 2 -g 4
make vfr_hapq.mov "$VFR_TIMES" -f lavfi -i "$(vfr 1/1000)" -fps_mode passthrough -c:v hap -format hap_q -pix_fmt rgba

ramp="aevalsrc=exprs=t/4:sample_rate=48000:duration=0.5"
make ramp48k.wav "" -f lavfi -i "$ramp" -c:a pcm_f32le
make ramp48k.mkv "" -f lavfi -i "$ramp:nb_samples=480" -c:a pcm_f32le
