#!/bin/sh
# Makes the RTSP server's clips: H.264 and H.265 (no B-frames, a key frame a
# second) with G.711 A-law audio, in QuickTime files.
# Usage: make-clips.sh FFMPEG OUTDIR [SECONDS]
set -e
ff=$1 out=$2 secs=${3:-10}
mkdir -p "$out"
src="-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000"
$ff -nostdin -loglevel error -y $src -t "$secs" -map 0:v -map 1:a \
  -c:v libx264 -preset veryfast -bf 0 -g 25 -pix_fmt yuv420p -c:a pcm_alaw -ac 1 "$out/h264.mov.tmp.mov"
mv "$out/h264.mov.tmp.mov" "$out/h264.mov"
$ff -nostdin -loglevel error -y $src -t "$secs" -map 0:v -map 1:a \
  -c:v libx265 -preset veryfast -x265-params bframes=0:keyint=25:log-level=error -tag:v hvc1 \
  -pix_fmt yuv420p -c:a pcm_alaw -ac 1 "$out/h265.mov.tmp.mov"
mv "$out/h265.mov.tmp.mov" "$out/h265.mov"
# 15 pictures a second whose parameter sets carry no timing (as some cameras
# send them): only the timestamps tell the rate.
$ff -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=15 -t "$secs" \
  -c:v libx265 -preset veryfast -x265-params bframes=0:keyint=15:vui-timing-info=0:log-level=error \
  -tag:v hvc1 -pix_fmt yuv420p "$out/h265_15fps_untimed.mov.tmp.mov"
mv "$out/h265_15fps_untimed.mov.tmp.mov" "$out/h265_15fps_untimed.mov"
# The decoded pictures' checksums, for comparing what a client received.
for c in h264 h265; do
  $ff -nostdin -loglevel error -y -i "$out/$c.mov" -map 0:v -pix_fmt yuv420p -f framemd5 "$out/$c.framemd5.tmp"
  mv "$out/$c.framemd5.tmp" "$out/$c.framemd5"
done
