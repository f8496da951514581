#!/bin/sh
# Raw YUV 4:2:0 frames for the defog tests: ffmpeg's test picture and a
# washed-out, low-contrast copy of it (what haze looks like), at sizes whose
# widths are multiples of 16 but not all of 32.
set -eu
ffmpeg=$1
out=$2
mkdir -p "$out"
for size in 48x34 208x120 336x240 1280x720; do
  "$ffmpeg" -v error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v 3 \
    -pix_fmt yuv420p -f rawvideo "$out/testsrc2_$size.yuv"
  "$ffmpeg" -v error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v 3 \
    -vf "eq=contrast=0.35:brightness=0.3:saturation=0.4" \
    -pix_fmt yuv420p -f rawvideo "$out/washed_$size.yuv"
done
