#!/bin/sh
# Test clips made by ffmpeg (never committed): H.264 without B-frames with
# G.711 A-law, H.264 in four slices with AAC, and an H.265 elementary stream.
#   make_clips.sh <ffmpeg> <folder>
set -e
FF="$1"
DIR="$2"
mkdir -p "$DIR"
SRC="testsrc2=size=320x240:rate=25:duration=4"
"$FF" -hide_banner -nostdin -loglevel error -y -f lavfi -i "$SRC" \
  -f lavfi -i "sine=frequency=1000:sample_rate=8000:duration=4" \
  -c:v libx264 -preset ultrafast -bf 0 -g 25 -pix_fmt yuv420p \
  -c:a pcm_alaw -ar 8000 -ac 1 -f flv "$DIR/avc_alaw.flv.tmp"
mv "$DIR/avc_alaw.flv.tmp" "$DIR/avc_alaw.flv"
"$FF" -hide_banner -nostdin -loglevel error -y -f lavfi -i "$SRC" \
  -f lavfi -i "sine=frequency=500:sample_rate=44100:duration=4" \
  -c:v libx264 -preset ultrafast -bf 0 -g 25 -pix_fmt yuv420p -x264-params slices=4 \
  -c:a aac -b:a 64k -f flv "$DIR/avc_slices_aac.flv.tmp"
mv "$DIR/avc_slices_aac.flv.tmp" "$DIR/avc_slices_aac.flv"
"$FF" -hide_banner -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
  -c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params "bframes=0:keyint=25:log-level=error" \
  -f hevc "$DIR/clip.h265.tmp"
mv "$DIR/clip.h265.tmp" "$DIR/clip.h265"
