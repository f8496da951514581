#!/usr/bin/env bash
# Defog speed beside ffmpeg's 15 x 15 box blur of the same 1920x1080 frames,
# in one run, as ratios.
#   bench/defog/run-defog-bench.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
bench=$build/bin/defog_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 100 hazy frames: the test picture washed out to low contrast.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v 100 \
  -vf "eq=contrast=0.35:brightness=0.3:saturation=0.4" -pix_fmt yuv420p -f rawvideo "$work/in.yuv"

start=$(date +%s.%N)
ffmpeg -v error -threads 1 -filter_threads 1 -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i "$work/in.yuv" \
  -vf boxblur=luma_radius=7:luma_power=1:chroma_radius=3:chroma_power=1 -f null -
end=$(date +%s.%N)
ffmpeg_ms=$(awk -v s="$start" -v e="$end" 'BEGIN { print (e - s) * 1000 / 100 }')

"$bench" "$work/in.yuv" 1920 1080 > /dev/null 2> "$work/ours.txt"
cat "$work/ours.txt"
best=$(sed -n 's/^[^p].* stages: \([0-9.]*\) ms.*/\1/p' "$work/ours.txt" | head -1)
plain=$(sed -n 's/^plain stages: \([0-9.]*\) ms.*/\1/p' "$work/ours.txt")
printf 'ffmpeg boxblur: %.2f ms/frame (whole process, reading included)\n' "$ffmpeg_ms"
printf 'ratio defog / ffmpeg boxblur: %.2f (goal <= 1.5)\n' "$(awk -v a="$best" -v b="$ffmpeg_ms" 'BEGIN { print a / b }')"
printf 'speed-up vector / plain: %.2f (goal >= 4)\n' "$(awk -v a="$plain" -v b="$best" 'BEGIN { print a / b }')"
