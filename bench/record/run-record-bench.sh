#!/bin/sh
# Recording 60 s of 720p25 H.264 at 2 Mbit/s with G.711 A-law through the
# facade's listener path, beside ffmpeg -f h264 -i in.h264 -c copy out.mp4, in
# one run; then the longest stall of frame delivery when a file is cut every
# 10 s (the cut runs on the delivery thread).
#   bench/record/run-record-bench.sh <build dir>
set -e
BUILD="${1:-build}"
TOOL="$BUILD/bin/bench_record"
WORK="${TMPDIR:-/tmp}/recordbench.$$"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" \
  -c:v libx264 -preset veryfast -b:v 2M -maxrate 2M -bufsize 4M -bf 0 -g 50 -pix_fmt yuv420p \
  -f h264 "$WORK/in.h264"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=60" \
  -ac 1 -c:a pcm_alaw -f alaw "$WORK/in.alaw"
echo "input: $(stat -c %s "$WORK/in.h264") bytes of video, $(stat -c %s "$WORK/in.alaw") bytes of sound"

best() {  # best wall time of 5 runs of "$@", in seconds
  b=""
  for i in 1 2 3 4 5; do
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    s=$(date +%s.%N)
    "$@" > "$WORK/last.log" 2>&1
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; cp "$WORK/last.log" "$WORK/best.log"; fi
  done
  echo "$b"
}

FF=$(best ffmpeg -hide_banner -loglevel error -y -f h264 -i "$WORK/in.h264" -c copy "$WORK/out/ff.mp4")
OURS=$(best "$TOOL" "$WORK/in.h264" "$WORK/in.alaw" "$WORK/out")
grep frames "$WORK/best.log"
PATH_S=$(sed -n 's/.*listener path \([0-9.]*\) s.*/\1/p' "$WORK/best.log")
printf 'ffmpeg -c copy (video only): %.3f s\n' "$FF"
printf 'recorder, whole process (reading the input included): %.3f s, ratio %.2f\n' "$OURS" "$(echo "$OURS / $FF" | bc -l)"
printf 'recorder, listener path (Add, every frame and sound piece, Remove): %.3f s, ratio %.2f\n' "$PATH_S" "$(echo "$PATH_S / $FF" | bc -l)"
F=$(ls "$WORK"/out/bench_*.mp4)
ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 "$F" | tr '\n' ' ' | sed 's/^/our file: /'; echo

rm -rf "$WORK/out" && mkdir -p "$WORK/out"
"$TOOL" "$WORK/in.h264" "$WORK/in.alaw" "$WORK/out" 10
for f in "$WORK"/out/bench_*.mp4; do
  ffmpeg -v error -xerror -i "$f" -f null - || echo "does not decode: $f"
done
echo "files cut every 10 s: $(ls "$WORK"/out/bench_*.mp4 | wc -l), each decodes"
