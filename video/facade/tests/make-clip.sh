#!/bin/sh
# Makes the H.264 clip the real-engine test feeds: Annex-B with an access
# unit delimiter before every picture, a key frame every 5 pictures.
set -e
ffmpeg="$1"; out="$2"
mkdir -p "$(dirname "$out")"
"$ffmpeg" -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -frames:v 15 \
  -c:v libx264 -profile:v baseline -g 5 -bf 0 -x264-params aud=1 -pix_fmt yuv420p \
  -bsf:v h264_mp4toannexb -f h264 "$out"
