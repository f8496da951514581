#!/usr/bin/env bash
# Defog filter time per 1920x1080 frame beside ffmpeg's 15 x 15 box blur of
# the same frames, filtering alone on both sides, as processor time.
#   bench/defog/run-defog-bench.sh [build-dir] [runs] [cpus]
#
# Ours: defog_bench reads every frame into memory, then times only the
# filter calls (processor time of the process over the loop).
# ffmpeg: two whole processes over the same input file, one with the box
# blur and one with the null filter; their difference in processor time
# (user + system, from -benchmark) is the box blur alone, with start-up,
# reading and frame handling taken out.
# The sides alternate, each run of each side is pinned to the same cpus, and
# the frames each side processed are checked. Prints the median and the
# range over the runs, and the load average before and after.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
runs=${2:-7}
cpus=${3:-2}
bench=$build/bin/defog_bench
frames=100
limit=300 # seconds per process
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$runs" -lt 5 ]; then
  echo "at least 5 runs" >&2
  exit 2
fi

# 100 hazy frames: the test picture washed out to low contrast.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
  -vf "eq=contrast=0.35:brightness=0.3:saturation=0.4" -pix_fmt yuv420p -f rawvideo "$work/in.yuv"

# Processor milliseconds of one ffmpeg run with filter $1; checks the frame count.
ffmpeg_cpu_ms() {
  rm -f "$work/progress"
  timeout "$limit" taskset -c "$cpus" ffmpeg -hide_banner -nostats -benchmark -threads 1 -filter_threads 1 \
    -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i "$work/in.yuv" -vf "$1" \
    -progress "$work/progress" -f null - 2> "$work/ffmpeg.txt"
  local done
  done=$(sed -n 's/^frame=//p' "$work/progress" | tail -1)
  if [ "$done" != "$frames" ]; then
    echo "ffmpeg ($1) processed ${done:-no} frames, not $frames" >&2
    exit 1
  fi
  sed -n 's/^bench: utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' "$work/ffmpeg.txt" |
    awk '{ print ($1 + $2) * 1000 }'
}

ours_cpu_ms() {
  timeout "$limit" taskset -c "$cpus" "$bench" "$work/in.yuv" 1920 1080 > /dev/null 2> "$work/ours.txt"
  local done
  done=$(sed -n 's/^frames \([0-9]*\) .*/\1/p' "$work/ours.txt")
  if [ "$done" != "$frames" ]; then
    echo "defog_bench processed ${done:-no} frames, not $frames" >&2
    exit 1
  fi
  sed -n 's/^\([a-z0-9.]*\) stages: \([0-9.]*\) ms\/frame processor.*/\1 \2/p' "$work/ours.txt"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), cpus $cpus"
: > "$work/ours.list"
: > "$work/box.list"
set_name=""
for i in $(seq 1 "$runs"); do
  # Alternate which side goes first.
  if [ $((i % 2)) -eq 1 ]; then
    ours_cpu_ms > "$work/ours.run"
    blur=$(ffmpeg_cpu_ms "boxblur=luma_radius=7:luma_power=1:chroma_radius=3:chroma_power=1")
    null=$(ffmpeg_cpu_ms null)
  else
    null=$(ffmpeg_cpu_ms null)
    blur=$(ffmpeg_cpu_ms "boxblur=luma_radius=7:luma_power=1:chroma_radius=3:chroma_power=1")
    ours_cpu_ms > "$work/ours.run"
  fi
  read -r set_name ours < "$work/ours.run"
  box=$(awk -v b="$blur" -v n="$null" -v f="$frames" 'BEGIN { printf "%.3f", (b - n) / f }')
  echo "$ours" >> "$work/ours.list"
  echo "$box" >> "$work/box.list"
  printf 'run %d: defog (%s) %.2f ms/frame, boxblur %.2f ms/frame (%.0f - %.0f ms null), ratio %.2f\n' \
    "$i" "$set_name" "$ours" "$box" "$blur" "$null" "$(awk -v a="$ours" -v b="$box" 'BEGIN { print a / b }')"
  echo "$ours $box" >> "$work/pairs.list"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Median and range of a list of numbers.
summary() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}
awk '{ print $1 / $2 }' "$work/pairs.list" > "$work/ratio.list"
echo "defog ($set_name), filter only: $(summary "$work/ours.list") ms/frame processor"
echo "ffmpeg boxblur, filter only:    $(summary "$work/box.list") ms/frame processor"
echo "ratio defog / boxblur, per run: $(summary "$work/ratio.list") (goal <= 1.0)"
