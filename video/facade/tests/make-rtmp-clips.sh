#!/bin/sh
# FLV clips for the RTMP player's tests against nginx, with the decoded
# pictures' checksums: H.264 (no B-frames, a key frame a second) with G.711
# A-law, video only, with AAC, and in four slices with G.711 A-law.
#   make-rtmp-clips.sh <ffmpeg> <folder>
set -e
ff=$1 out=$2
mkdir -p "$out"
v="-f lavfi -i testsrc2=size=320x240:rate=25:duration=8"
a="-f lavfi -i sine=frequency=800:sample_rate=8000:duration=8"
x="-c:v libx264 -preset ultrafast -bf 0 -g 25 -pix_fmt yuv420p"
make() {
  name=$1; shift
  $ff -hide_banner -nostdin -loglevel error -y "$@" -f flv "$out/$name.flv.tmp"
  mv "$out/$name.flv.tmp" "$out/$name.flv"
  $ff -hide_banner -nostdin -loglevel error -y -i "$out/$name.flv" -map 0:v -pix_fmt yuv420p \
    -f framemd5 "$out/$name.framemd5.tmp"
  mv "$out/$name.framemd5.tmp" "$out/$name.framemd5"
}
make avc_alaw $v $a $x -c:a pcm_alaw -ar 8000 -ac 1
make avc_only $v $x
make avc_aac $v $a $x -c:a aac -b:a 32k -ar 16000
make avc_slices_alaw $v $a $x -x264-params slices=4 -c:a pcm_alaw -ar 8000 -ac 1
