#!/usr/bin/env bash
# HAP movies for the media tests: every format ffmpeg's encoder writes, plain
# and Snappy, one and four chunks. The encoder takes only sizes that are
# multiples of 4; the tests decode the 40x24 movies as 40x24 as well (the same
# 10 x 6 blocks) to cover a last block row and column partly outside the
# picture. A few frames each, a few kB each.
# Usage: hap.sh OUT_DIR (existing files are kept).
set -euo pipefail
out=${1:?usage: hap.sh OUT_DIR}
mkdir -p "$out/hap"

make_movie() {
  local name=$1 size=$2 format=$3 compressor=$4 chunks=$5
  local target="$out/hap/$name.mov"
  [[ -e "$target" ]] && return 0
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=$size:rate=25:duration=0.12,format=rgba" \
    -c:v hap -format "$format" -compressor "$compressor" -chunks "$chunks" \
    "$target.tmp.mov" || { rm -f "$target.tmp.mov"; return 1; }
  mv "$target.tmp.mov" "$target"
}

for format in hap hap_alpha hap_q; do
  for compressor in none snappy; do
    for chunks in 1 4; do
      make_movie "${format}_${compressor}_${chunks}_40x24" 40x24 "$format" "$compressor" "$chunks"
    done
  done
  make_movie "${format}_snappy_1_64x48" 64x48 "$format" snappy 1
  make_movie "${format}_snappy_4_4x4" 4x4 "$format" snappy 4
done
