#!/bin/sh
# The clip the client tests stream: H.264 Annex-B at 320x240 (not the
# 1280x720 the facade's header claims), a key frame every 25 pictures.
set -e
ffmpeg="$1"; out="$2"
mkdir -p "$(dirname "$out")"
"$ffmpeg" -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 60 \
  -c:v libx264 -profile:v baseline -g 25 -keyint_min 25 -sc_threshold 0 -bf 0 -pix_fmt yuv420p \
  -bsf:v h264_mp4toannexb -f h264 "$out"
