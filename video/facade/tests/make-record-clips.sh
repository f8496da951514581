#!/bin/sh
# Clips for the recorder and MP4 player tests: 5 s of 320x240 H.264 at 25 fps
# with key frames at pictures 1, 50 and 99 (counted from 1), a second stream
# of another profile (so its sequence parameter set differs), G.711 A-law
# sound, and MP4/MOV files ffmpeg makes of them.
set -e
ffmpeg="$1"; out="$2"
mkdir -p "$out"
cd "$out"
ff() { "$ffmpeg" -hide_banner -v error -y "$@"; }
SRC="testsrc2=size=320x240:rate=25:duration=5"
X264="keyint=250:min-keyint=250:scenecut=0"
ff -f lavfi -i "$SRC" -c:v libx264 -profile:v baseline -bf 0 -pix_fmt yuv420p \
  -force_key_frames "expr:eq(mod(n,49),0)" -x264-params "$X264" -f h264 clip.h264
ff -f lavfi -i "$SRC" -c:v libx264 -profile:v high -bf 0 -pix_fmt yuv420p -g 25 \
  -x264-params "keyint=25:min-keyint=25:scenecut=0" -f h264 other.h264
ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=5" -ac 1 -c:a pcm_alaw -f alaw clip.alaw
ff -f h264 -r 25 -i clip.h264 -f alaw -ar 8000 -ac 1 -i clip.alaw -c copy -f mov ff_alaw.mov
ff -f h264 -r 25 -i clip.h264 -c copy -f mp4 ff_video.mp4
ff -f h264 -r 25 -i clip.h264 -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=5" \
  -c:v copy -c:a aac -b:a 32k -shortest -f mp4 ff_aac.mp4
touch done
