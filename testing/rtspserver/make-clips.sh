#!/bin/sh
# Makes the RTSP server's clips: H.264 and H.265 (no B-frames, a key frame a
# second) with G.711 A-law audio, in QuickTime files, and two H.265 clips at
# 15 pictures a second without timing in their parameter sets.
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
# The same with B-frames: the pictures come in decode order, so their
# timestamps do not rise one picture at a time. A key frame every 6 pictures
# cuts each picture group's second run of B-frames short (0 4 2 1 3 5 | 6 ...),
# so neither two pictures in a row nor their places tell the step.
$ff -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=15 -t "$secs" \
  -c:v libx265 -preset veryfast \
  -x265-params bframes=3:keyint=6:min-keyint=6:open-gop=0:scenecut=0:vui-timing-info=0:log-level=error \
  -tag:v hvc1 -pix_fmt yuv420p "$out/h265_15fps_untimed_bframes.mov.tmp.mov"
# What the rate tests rely on, checked rather than assumed of the encoder:
# no timing in the parameter sets, and (for the B-frame clip) presentation
# times that go back in decode order.
for c in h265_15fps_untimed h265_15fps_untimed_bframes; do
  f="$out/$c.mov"
  [ "$c" = h265_15fps_untimed ] || f="$out/$c.mov.tmp.mov"
  timing=$($ff -nostdin -v info -i "$f" -map 0:v -c copy -bsf:v trace_headers -f null - 2>&1 |
    grep -E '(vps|vui)_timing_info_present_flag' || true)
  if [ -z "$timing" ] || echo "$timing" | grep -qv '= 0$'; then
    echo "$c: parameter sets carry timing (or none were read): $timing" >&2
    exit 1
  fi
done
$ff -nostdin -v error -i "$out/h265_15fps_untimed_bframes.mov.tmp.mov" -map 0:v -c copy -f framecrc - |
  awk -F', *' '!/^#/ { if (seen && $3 < last) back = 1; last = $3; seen = 1 } END { exit !back }' || {
  echo "h265_15fps_untimed_bframes: no B-frames" >&2
  exit 1
}
mv "$out/h265_15fps_untimed_bframes.mov.tmp.mov" "$out/h265_15fps_untimed_bframes.mov"
# The decoded pictures' checksums, for comparing what a client received.
for c in h264 h265; do
  $ff -nostdin -loglevel error -y -i "$out/$c.mov" -map 0:v -pix_fmt yuv420p -f framemd5 "$out/$c.framemd5.tmp"
  mv "$out/$c.framemd5.tmp" "$out/$c.framemd5"
done
