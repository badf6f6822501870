#!/usr/bin/env bash
# 1080p movies for the media decoder benchmark, made at bench time into
# OUT_DIR (files that exist are kept):
#   h264_1080p.mp4         12 s of testsrc2 at 25 fps, H.264 (veryfast),
#                          keyframe every second, no audio
#   hapq_1080p.mov         6 s of the same picture in HAP Q (Snappy, 4 chunks)
#   hapq_noise_1080p.mov   3 s of testsrc2 at 30 fps with temporal noise in
#                          HAP Q (Snappy, 4 chunks): blocks whose palettes
#                          change everywhere, the decoder's hardest case
#   hapq_noise_2160p.mov   1 s of the same at 3840x2160
#   h264_1080p_gop1s.mp4   30 s with a keyframe every second, and AAC audio
#   h264_1080p_gop10s.mp4  30 s with a keyframe every 10 seconds, and AAC
# Usage: make_decoder_bench_media.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_decoder_bench_media.sh OUT_DIR}
mkdir -p "$out"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
picture="testsrc2=size=1920x1080:rate=25"

make() {  # NAME ARGS...
    local file="$out/$1"
    [[ -e "$file" ]] && return 0
    echo "making $file" >&2
    local tmp="$out/tmp.$1"
    "${ff[@]}" "${@:2}" "$tmp" || { rm -f "$tmp"; return 1; }
    mv "$tmp" "$file"
}

x264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -sc_threshold 0)

make h264_1080p.mp4 -f lavfi -i "$picture:duration=12" "${x264[@]}" -g 25 -keyint_min 25 -f mp4
make hapq_1080p.mov -f lavfi -i "$picture:duration=6" -c:v hap -format hap_q -compressor snappy -chunks 4 \
    -pix_fmt rgba -f mov
noisy="noise=alls=40:allf=t+u"
make hapq_noise_1080p.mov -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=3" -vf "$noisy" \
    -c:v hap -format hap_q -compressor snappy -chunks 4 -f mov
make hapq_noise_2160p.mov -f lavfi -i "testsrc2=size=3840x2160:rate=30:duration=1" -vf "$noisy" \
    -c:v hap -format hap_q -compressor snappy -chunks 4 -f mov
for gop in 1 10; do
    make "h264_1080p_gop${gop}s.mp4" -f lavfi -i "$picture:duration=30" \
        -f lavfi -i "sine=f=440:r=48000:duration=30" -ac 2 \
        "${x264[@]}" -g $((gop * 25)) -keyint_min $((gop * 25)) -c:a aac -b:a 128k -f mp4
done
