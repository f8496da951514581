#!/usr/bin/env bash
# Decoding a 720p25 clip through the engine beside ffmpeg's single-threaded
# decode of the same clip, both as whole processes, by processor time.
#   bench/playback/run-decode-bench.sh [build-dir] [runs] [cpu] [seconds]
# (defaults: build, 7 runs, cpu 1, 60 s clips; H.264, then H.265).
#
# Ours: qbsdkp_decode_bench, every access unit through a player (queued,
# decoded when due, handed to the render side, shown to the host's video
# callback and released), reading the clip included.
# Theirs: ffmpeg -threads 1 -i clip -f null -, reading and parsing the clip
# included.
# Both are timed the same way: user + system time of the whole process from
# /usr/bin/time, each run pinned to the same cpu and under a time limit. The
# sides alternate (which goes first switches every pair), both frame counts
# are checked against the clip's, and the figures are the median and the
# range over the runs, with the load average before and after.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-7}
cpu=${3:-1}
seconds=${4:-60}
bench=$build/bin/qbsdkp_decode_bench
limit=300 # seconds per process
frames=$((seconds * 25))
if [ "$runs" -lt 5 ]; then
  echo "at least 5 runs" >&2
  exit 2
fi
if [ ! -x "$bench" ]; then
  echo "$bench is missing: build the target qbsdkp_decode_bench" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" # the engine writes its log beside it

gen() { # codec-option, file
  timeout "$limit" ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi \
    -i "testsrc2=size=1280x720:rate=25" -t "$seconds" "$@"
}
gen -c:v libx264 -preset veryfast -bf 0 -g 50 -pix_fmt yuv420p -f h264 "$work/clip.h264"
gen -c:v libx265 -preset veryfast -x265-params "bframes=0:keyint=50:log-level=error" \
  -pix_fmt yuv420p -f hevc "$work/clip.h265"

# Processor seconds of one whole process, from /usr/bin/time's file $1.
cpu_of() { awk '{ printf "%.2f", $1 + $2 }' "$1"; }

ours() { # clip, codec number
  local n
  if ! timeout "$limit" taskset -c "$cpu" /usr/bin/time -f '%U %S' -o "$work/ours.time" \
    "$bench" "$1" "$2" > "$work/ours.txt" 2>&1; then
    echo "qbsdkp_decode_bench failed or ran out of time: $(cat "$work/ours.txt")" >&2
    exit 1
  fi
  n=$(sed -n 's/^[0-9]* access units, \([0-9]*\) pictures$/\1/p' "$work/ours.txt")
  if [ "$n" != "$frames" ]; then
    echo "qbsdkp_decode_bench gave ${n:-no} pictures, not $frames" >&2
    exit 1
  fi
  cpu_of "$work/ours.time"
}

theirs() { # clip
  local n
  rm -f "$work/progress"
  if ! timeout "$limit" taskset -c "$cpu" /usr/bin/time -f '%U %S' -o "$work/ff.time" \
    ffmpeg -hide_banner -nostdin -loglevel error -nostats -threads 1 -i "$1" \
    -progress "$work/progress" -f null - 2> "$work/ff.txt"; then
    echo "ffmpeg failed or ran out of time: $(cat "$work/ff.txt")" >&2
    exit 1
  fi
  n=$(sed -n 's/^frame=//p' "$work/progress" | tail -1)
  if [ "$n" != "$frames" ]; then
    echo "ffmpeg decoded ${n:-no} frames, not $frames" >&2
    exit 1
  fi
  cpu_of "$work/ff.time"
}

# Median and range of a list of numbers.
summary() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cpus, both sides on cpu $cpu"
for codec in 1 2; do
  if [ "$codec" = 1 ]; then name=H.264 clip=$work/clip.h264; else name=H.265 clip=$work/clip.h265; fi
  : > "$work/ours.list"
  : > "$work/ff.list"
  : > "$work/ratio.list"
  for i in $(seq 1 "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then
      a=$(ours "$clip" "$codec")
      b=$(theirs "$clip")
    else
      b=$(theirs "$clip")
      a=$(ours "$clip" "$codec")
    fi
    echo "$a" >> "$work/ours.list"
    echo "$b" >> "$work/ff.list"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f\n", a / b }' >> "$work/ratio.list"
    echo "$name run $i: engine $a s, ffmpeg $b s"
  done
  echo "$name 1280x720, $frames frames each side, processor time of the whole process:"
  echo "  engine decode path:  $(summary "$work/ours.list") s"
  echo "  ffmpeg -threads 1:   $(summary "$work/ff.list") s"
  echo "  ratio, per pair:     $(summary "$work/ratio.list") (goal <= 1.0)"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
