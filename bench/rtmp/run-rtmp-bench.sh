#!/bin/sh
# 60 s of 720p25 H.264 at 2 Mbit/s published to a private nginx; a qmc play
# handle and `ffmpeg -i rtmp://… -c copy -f null -` subscribe to it. Published
# as fast as nginx takes it (nginx then drops what a slow reader cannot take:
# compare the frame counts), at ten times real time (both get every frame:
# the CPU ratio), and in real time (the ratio and the share of a core one
# live stream costs).
#   bench/rtmp/run-rtmp-bench.sh <build dir>
set -e
BUILD="${1:-build}"
TOOL="$BUILD/bin/rtmp_play_bench"
WORK="${TMPDIR:-/tmp}/rtmpbench.$$"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" \
  -c:v libx264 -preset veryfast -b:v 2M -maxrate 2M -bufsize 4M -bf 0 -g 50 -pix_fmt yuv420p -f flv "$WORK/clip.flv"
echo "clip: $(stat -c %s "$WORK/clip.flv") bytes"
echo "== as fast as nginx takes it"
"$TOOL" "$WORK/clip.flv" "$WORK/fast"
echo "== ten times real time"
"$TOOL" "$WORK/clip.flv" "$WORK/x10" 10
echo "== real time"
"$TOOL" "$WORK/clip.flv" "$WORK/live" 1
