#!/bin/sh
# Makes the clip the live-cell test streams: 640x360 test pattern, Annex-B
# H.264, 25 pictures a second, a key frame every 25 pictures, 4 seconds.
set -e
ffmpeg="$1"; out="$2"
mkdir -p "$(dirname "$out")"
"$ffmpeg" -v error -y -f lavfi -i testsrc=size=640x360:rate=25 -frames:v 100 \
  -c:v libx264 -profile:v baseline -g 25 -keyint_min 25 -sc_threshold 0 -bf 0 \
  -x264-params aud=1 -pix_fmt yuv420p -bsf:v h264_mp4toannexb -f h264 "$out"
