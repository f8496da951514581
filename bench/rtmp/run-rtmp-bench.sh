#!/bin/sh
# qmc's play handle beside `ffmpeg -i rtmp://… -c copy -f null -`, each a
# whole process pinned to the same cpus, subscribing in turn to a private
# nginx that is fed 720p25 H.264 at 2 Mbit/s by ffmpeg: processor time of
# each subscriber per run, alternated, median and range over RUNS pairs,
# every run checked to have delivered every frame of the clip to its
# subscriber. Three publish rates: as fast as nginx takes it, ten times real
# time (both over a 60 s clip), and real time (a 20 s clip; also the share of
# a core one live stream costs).
#   bench/rtmp/run-rtmp-bench.sh <build dir> [runs] [cpus]   (7 runs, cpus 2,3)
set -e
BUILD="${1:-build}"
RUNS="${2:-7}"
CPUS="${3:-2,3}"
TOOL="$BUILD/bin/rtmp_play_bench"
WORK="${TMPDIR:-/tmp}/rtmpbench.$$"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
echo "machine: $(nproc) cores, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
clip() { # seconds, file
  timeout -k 5 300 ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$1" \
    -c:v libx264 -preset veryfast -b:v 2M -maxrate 2M -bufsize 4M -bf 0 -g 50 -pix_fmt yuv420p -f flv "$2"
}
frames() {
  timeout -k 5 60 ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 "$1"
}
clip 60 "$WORK/clip60.flv"
clip 20 "$WORK/clip20.flv"
F60=$(frames "$WORK/clip60.flv")
F20=$(frames "$WORK/clip20.flv")
echo "clips: 60 s, $F60 frames, $(stat -c %s "$WORK/clip60.flv") bytes; 20 s, $F20 frames"
# Each mode is bounded inside (every wait and every child); the outer
# timeout is the last resort.
echo "== as fast as nginx takes it"
timeout -k 5 1800 "$TOOL" "$WORK/clip60.flv" "$F60" 60 "$WORK/fast" 0 "$RUNS" "$CPUS"
echo "== ten times real time"
timeout -k 5 1800 "$TOOL" "$WORK/clip60.flv" "$F60" 60 "$WORK/x10" 10 "$RUNS" "$CPUS"
echo "== real time"
timeout -k 5 3600 "$TOOL" "$WORK/clip20.flv" "$F20" 20 "$WORK/live" 1 "$RUNS" "$CPUS"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
