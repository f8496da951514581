#!/bin/sh
# Packaging 60 s of 720p25 H.264 at 2 Mbit/s: Qmp4pkg handed the frames one by
# one, beside ffmpeg -f h264 -i in.h264 -c copy out.mp4, in one run.
#   bench/mp4/run_bench.sh <build dir>
set -e
BUILD="${1:-build}"
TOOL="$BUILD/bin/bench_mp4_package"
WORK="${TMPDIR:-/tmp}/mp4bench.$$"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" \
  -c:v libx264 -preset veryfast -b:v 2M -maxrate 2M -bufsize 4M -bf 0 -g 50 -pix_fmt yuv420p -f h264 "$WORK/in.h264"
echo "input: $(stat -c %s "$WORK/in.h264") bytes"

best() {  # best wall time of 5 runs of "$@", in seconds
  b=""
  for i in 1 2 3 4 5; do
    s=$(date +%s.%N)
    "$@" > "$WORK/last.log" 2>&1
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}

FF=$(best ffmpeg -hide_banner -loglevel error -y -f h264 -r 25 -i "$WORK/in.h264" -c copy "$WORK/ff.mp4")
OURS=$(best "$TOOL" "$WORK/in.h264" "$WORK/ours.mp4" 25)
cat "$WORK/last.log"
PKG=$(sed -n 's/.*packaging \([0-9.]*\) s.*/\1/p' "$WORK/last.log")
printf 'ffmpeg -c copy: %.3f s\nQmp4pkg (whole process, reading the input included): %.3f s\nratio: %.2f\n' "$FF" "$OURS" "$(echo "$OURS / $FF" | bc -l)"
printf 'ratio of the packaging alone (open, frames, close): %.2f\n' "$(echo "$PKG / $FF" | bc -l)"
ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$WORK/ours.mp4" | sed 's/^/frames in our file: /'
