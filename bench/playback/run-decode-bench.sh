#!/bin/sh
# Decoder classes against ffmpeg's own single-threaded decode of the same
# clip, in one run: run-decode-bench.sh build-dir [clip.h264]
set -e
build="$1"; clip="$2"
if [ -z "$clip" ]; then
  clip=$(mktemp /tmp/qbsdkp-bench.XXXXXX.h264)
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -t 60 \
    -c:v libx264 -preset veryfast -bf 0 -g 50 -pix_fmt yuv420p -f h264 "$clip"
fi
ours=$("$build/bin/qbsdkp_decode_bench" "$clip" 2>/dev/null | sed -n 's/.*pictures, \([0-9.]*\) s CPU/\1/p')
theirs=$( { /usr/bin/time -f '%U %S' ffmpeg -hide_banner -loglevel error -threads 1 -f h264 -i "$clip" -f null - ; } 2>&1 | tail -1 | awk '{print $1 + $2}')
echo "engine decoders: $ours s CPU, ffmpeg -threads 1: $theirs s CPU, ratio: $(echo "$ours $theirs" | awk '{printf "%.2f", $1 / $2}')"
