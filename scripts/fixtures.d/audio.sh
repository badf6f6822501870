#!/usr/bin/env bash
# Audio fixtures for the waveform loader: short sines with known levels in
# WAV, FLAC, M4A (AAC) and MP3, a six-channel file, a low-rate file, files
# with cover art, a file with no audio track and one with
# an empty audio track. Usage: audio.sh OUT_DIR. Files that exist are kept.
set -euo pipefail
out=${1:?usage: audio.sh OUT_DIR}
mkdir -p "$out"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

# make NAME EXT ARGS...: writes $out/NAME.EXT through a temporary file.
make() {
    local file="$out/$1.$2"
    [[ -e "$file" ]] && return 0
    local tmp="$out/$1.tmp.$2"
    "${ff[@]}" "${@:3}" "$tmp"
    mv "$tmp" "$file"
}

sine() {  # AMPLITUDE [FREQUENCY]
    echo "$1*sin(2*PI*${2:-440}*t)"
}

stereo="aevalsrc=exprs=$(sine 0.5)|$(sine 0.25):sample_rate=48000:duration=1"

# Mono 440 Hz at half scale, 1 s.
make audio_mono_half wav -f lavfi -i "aevalsrc=exprs=$(sine 0.5):sample_rate=48000:duration=1" -c:a pcm_s16le
# Left at 0.5, right at 0.25, 1 s, in three containers.
make audio_stereo_levels wav -f lavfi -i "$stereo" -c:a pcm_s16le
make audio_stereo_levels flac -f lavfi -i "$stereo" -c:a flac
make audio_stereo_levels m4a -f lavfi -i "$stereo" -c:a aac -b:a 192k
# 1.03 s: twenty whole buckets at 20 per second and a partial one.
make audio_partial_bucket wav -f lavfi -i "aevalsrc=exprs=$(sine 0.5):sample_rate=44100:duration=1.03" -c:a pcm_s16le
# Six channels at 0.1 ... 0.6.
make audio_six_channels wav -f lavfi \
    -i "aevalsrc=exprs=$(sine 0.1)|$(sine 0.2)|$(sine 0.3)|$(sine 0.4)|$(sine 0.5)|$(sine 0.6):sample_rate=48000:duration=1:channel_layout=5.1" \
    -c:a pcm_s16le
# Below the decode rate: 6 kHz, 1 s, 200 Hz at 0.5.
make audio_low_rate wav -f lavfi -i "aevalsrc=exprs=$(sine 0.5 200):sample_rate=6000:duration=1" -c:a pcm_s16le
# Cover art (a still picture stream marked as attached picture) beside the
# stereo sine.
make audio_cover png -f lavfi -i "color=c=red:size=64x64" -frames:v 1 -update 1
cover=(-i "$out/audio_cover.png")
make audio_cover_art mp3 "${cover[@]}" -f lavfi -i "$stereo" -map 0:v -map 1:a \
    -c:v mjpeg -disposition:v:0 attached_pic -c:a libmp3lame -b:a 192k -id3v2_version 3
make audio_cover_art m4a "${cover[@]}" -f lavfi -i "$stereo" -map 0:v -map 1:a \
    -c:v png -disposition:v:0 attached_pic -c:a aac -b:a 192k
# Picture only.
make video_only mkv -f lavfi -i "testsrc2=size=64x36:rate=24" -frames:v 12 -c:v ffv1
# An audio track without samples.
make audio_empty_track wav -f lavfi -i "anullsrc=sample_rate=48000:channel_layout=stereo" -frames:a 0 -c:a pcm_s16le
