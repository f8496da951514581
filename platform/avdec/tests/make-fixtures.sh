#!/bin/sh
# Builds the small clips the decoder tests read, and libavcodec's own decode
# of each as framemd5 (yuv420p) or raw samples: make-fixtures.sh ffmpeg outdir
set -e
ff="$1"; out="$2"
[ -f "$out/done" ] && [ "$out/done" -nt "$0" ] && exit 0
mkdir -p "$out"
q="-hide_banner -loglevel error -y"
x264="-c:v libx264 -preset veryfast -bf 0 -g 5 -pix_fmt yuv420p"
x265="-c:v libx265 -preset ultrafast -pix_fmt yuv420p"
x265p="-x265-params log-level=none:bframes=0:keyint=5"

clip() { # name size frames codecopts format
  "$ff" $q -f lavfi -i "testsrc2=size=$2:rate=25" -frames:v "$3" $4 -f "$5" "$out/$1"
  "$ff" $q -i "$out/$1" -f framemd5 -pix_fmt yuv420p "$out/$1.framemd5"
}

clip h264_320x240.h264 320x240 12 "$x264" h264
clip h264_352x288_slices.h264 352x288 8 "$x264 -x264-params slices=4" h264
clip h264_1280x720.h264 1280x720 3 "$x264" h264
clip h264_98x66.h264 98x66 6 "$x264" h264
clip h265_320x240.h265 320x240 12 "$x265 $x265p" hevc
clip h265_416x240_slices.h265 416x240 6 "$x265 $x265p:slices=2" hevc
clip h265_1280x720.h265 1280x720 3 "$x265 $x265p" hevc
# A 4:4:4 stream: the decoder layer converts it to 4:2:0.
"$ff" $q -f lavfi -i "color=c=0x3060a0:size=160x120:rate=25" -frames:v 3 \
  -c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv444p -f h264 "$out/h264_444_160x120.h264"
# A solid red picture for the rendering tests.
"$ff" $q -f lavfi -i "color=c=red:size=320x240:rate=25" -frames:v 20 $x264 -f h264 "$out/red_320x240.h264"
# G.711 from a sine, with libavcodec's decode as reference.
"$ff" $q -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" -f alaw "$out/sine.alaw"
"$ff" $q -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" -f mulaw "$out/sine.mulaw"
"$ff" $q -f alaw -ar 8000 -ac 1 -i "$out/sine.alaw" -f s16le "$out/sine.alaw.s16"
"$ff" $q -f mulaw -ar 8000 -ac 1 -i "$out/sine.mulaw" -f s16le "$out/sine.mulaw.s16"
touch "$out/done"
