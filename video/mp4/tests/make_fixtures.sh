#!/bin/sh
# Generates the media clips the tests read and compare against: H.264 (with
# SEI, multi-slice, with access unit delimiters) and H.265 without B-frames,
# AAC in ADTS, G.711 A-law, and MP4/MOV files made by ffmpeg itself.
set -e
FFMPEG="$1"
OUT="$2"
mkdir -p "$OUT"
cd "$OUT"
ff() { "$FFMPEG" -hide_banner -loglevel error -y "$@"; }
SRC="testsrc2=size=320x240:rate=25:duration=3"
ff -f lavfi -i "$SRC" -c:v libx264 -bf 0 -g 25 -pix_fmt yuv420p -x264-params keyint=25:min-keyint=25:scenecut=0 -f h264 h264.h264
ff -f lavfi -i "$SRC" -c:v libx264 -bf 0 -g 25 -pix_fmt yuv420p -x264-params keyint=25:min-keyint=25:scenecut=0:slices=4 -f h264 h264_slices.h264
ff -f lavfi -i "$SRC" -c:v libx264 -bf 0 -g 25 -pix_fmt yuv420p -x264-params keyint=25:min-keyint=25:scenecut=0:aud=1 -f h264 h264_aud.h264
ff -f lavfi -i "$SRC" -c:v libx265 -bf 0 -g 25 -pix_fmt yuv420p -x265-params keyint=25:min-keyint=25:scenecut=0:bframes=0:log-level=error -f hevc h265.h265
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -ac 2 -c:a aac -b:a 96k -f adts aac.aac
ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=3" -ac 1 -c:a pcm_alaw -f alaw alaw.raw
ff -f h264 -r 25 -i h264.h264 -i aac.aac -c copy -f mp4 ff_h264_aac.mp4
ff -f h264 -r 25 -i h264.h264 -f alaw -ar 8000 -ac 1 -i alaw.raw -c copy -f mov ff_h264_alaw.mov
ff -f hevc -r 25 -i h265.h265 -c copy -tag:v hvc1 -f mp4 ff_h265.mp4
touch done
