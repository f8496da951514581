#!/usr/bin/env bash
# Packaging 60 s of 720p25 H.264 at 2 Mbit/s into an MP4: Qmp4pkg handed the
# frames one by one (bench_mp4_package) beside ffmpeg -f h264 -i in.h264
# -c copy out.mp4, both whole processes reading the same input file and
# writing the same one video stream (no sound on either side).
#   bench/mp4/run_bench.sh [build-dir] [runs] [cpu]   (defaults: build, 11, 1)
#
# Both are timed the same way: wall time, processor time (user + system) and
# peak resident memory of the whole process, each run
# pinned to the same cpu and under a time limit. The sides alternate (which
# goes first switches every pair); after every run the output's video frames
# are counted with ffprobe and must be the input's. Prints the median and
# the range over the runs, with the load average before and after.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-11}
cpu=${3:-1}
tool=$build/bin/bench_mp4_package
limit=120 # seconds per process
frames=1500
if [ "$runs" -lt 5 ]; then
  echo "at least 5 runs" >&2
  exit 2
fi
if [ ! -x "$tool" ]; then
  echo "$tool is missing: build the target bench_mp4_package" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" # the packager writes its log beside it

timeout "$limit" ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi \
  -i "testsrc2=size=1280x720:rate=25:duration=60" -c:v libx264 -preset veryfast \
  -b:v 2M -maxrate 2M -bufsize 4M -bf 0 -g 50 -pix_fmt yuv420p -f h264 "$work/in.h264"
echo "input: $(stat -c %s "$work/in.h264") bytes, $frames frames"

# Video frames in file $1, as ffprobe counts them.
count() {
  timeout "$limit" ffprobe -v error -select_streams v:0 -count_packets \
    -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
# Streams in file $1, one codec type a line.
streams() {
  timeout "$limit" ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$1" | tr '\n' ' '
}

# Bash's own timing reads the children's usage to the millisecond (GNU
# time prints hundredths); GNU time is there for the peak resident size.
TIMEFORMAT='%3R %3U %3S'
run() { # side name, output file, command...
  local name=$1 out=$2 n
  shift 2
  rm -f "$out"
  if ! { time timeout "$limit" taskset -c "$cpu" /usr/bin/time -f '%M' -o "$work/$name.rss" \
    "$@" > "$work/$name.txt" 2>&1; } 2> "$work/$name.time"; then
    echo "$name failed or ran out of time: $(cat "$work/$name.txt")" >&2
    exit 1
  fi
  n=$(count "$out")
  if [ "$n" != "$frames" ]; then
    echo "$name wrote ${n:-no} video frames, not $frames" >&2
    exit 1
  fi
  awk -v rss="$(cat "$work/$name.rss")" '{ printf "%.3f %.3f %d\n", $1, $2 + $3, rss }' \
    "$work/$name.time" >> "$work/$name.list"
}
ours() { run ours "$work/ours.mp4" "$tool" "$work/in.h264" "$work/ours.mp4" 25; }
theirs() {
  run ffmpeg "$work/ff.mp4" ffmpeg -hide_banner -nostdin -loglevel error -y \
    -f h264 -r 25 -i "$work/in.h264" -c copy "$work/ff.mp4"
}

# Median and range of column $2 of file $1.
summary() {
  awk -v c="$2" '{ print $c }' "$1" | sort -g | awk -v f="$3" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " (" f "-" f ")", m, v[1], v[NR] }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cpus, both sides on cpu $cpu"
: > "$work/ours.list"
: > "$work/ffmpeg.list"
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then ours; theirs; else theirs; ours; fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "streams: ffmpeg's file: $(streams "$work/ff.mp4"); ours: $(streams "$work/ours.mp4")"
echo "video frames: ffmpeg's file $(count "$work/ff.mp4"), ours $(count "$work/ours.mp4")"
paste "$work/ours.list" "$work/ffmpeg.list" |
  awk '{ printf "%.3f %.3f\n", $1 / $4, $2 / $5 }' > "$work/ratio.list"
echo "whole process, median (range) over $runs runs:"
echo "  Qmp4pkg:        wall $(summary "$work/ours.list" 1 %.3f) s, processor $(summary "$work/ours.list" 2 %.3f) s, peak resident $(summary "$work/ours.list" 3 %d) KiB"
echo "  ffmpeg -c copy: wall $(summary "$work/ffmpeg.list" 1 %.3f) s, processor $(summary "$work/ffmpeg.list" 2 %.3f) s, peak resident $(summary "$work/ffmpeg.list" 3 %d) KiB"
echo "  ratio per pair: wall $(summary "$work/ratio.list" 1 %.2f), processor $(summary "$work/ratio.list" 2 %.2f)"
