#!/bin/sh
# Recording 60 s of 720p25 H.264 at 2 Mbit/s with G.711 A-law through the
# facade's listener path (each file written with its qdx frame index), beside
# ffmpeg muxing the same video and sound with -c copy; then the longest stall
# of frame delivery when a file is cut every 10 s (the cut runs on the
# delivery thread).
#
# Both sides are whole processes that read the same two input files and write
# one file of the same frames (counted with ffprobe below); the runs
# alternate (which side goes first switches every run) and the figures are
# the median and the range of RUNS runs. The recorder's in-process listener
# path (Add, every frame and piece, Remove; no input reading) is shown as
# well, against the same ffmpeg runs.
#   bench/record/run-record-bench.sh <build dir>      (RUNS=7 by default)
set -e
BUILD="${1:-build}"
RUNS="${RUNS:-7}"
TOOL="$BUILD/bin/bench_record"
WORK="${TMPDIR:-/tmp}/recordbench.$$"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
echo "machine: $(nproc) cores, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" \
  -c:v libx264 -preset veryfast -b:v 2M -maxrate 2M -bufsize 4M -bf 0 -g 50 -pix_fmt yuv420p \
  -f h264 "$WORK/in.h264"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=60" \
  -ac 1 -c:a pcm_alaw -f alaw "$WORK/in.alaw"
echo "input: $(stat -c %s "$WORK/in.h264") bytes of video, $(stat -c %s "$WORK/in.alaw") bytes of sound"

now() { date +%s.%N; }
stats() {  # median, min and max of the numbers in file $1
  sort -g "$1" | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
                                      printf "%.4f %.4f %.4f", m, v[1], v[NR]}'
}

run_ff() {
  rm -rf "$WORK/ff" && mkdir -p "$WORK/ff"
  s=$(now)
  ffmpeg -hide_banner -loglevel error -y -f h264 -r 25 -i "$WORK/in.h264" \
    -f alaw -ar 8000 -ac 1 -i "$WORK/in.alaw" -map 0:v -map 1:a -c copy -f mov "$WORK/ff/ff.mov"
  echo "$(now) - $s" | bc -l >> "$WORK/t_ff"
}
run_ours() {
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  s=$(now)
  "$TOOL" "$WORK/in.h264" "$WORK/in.alaw" "$WORK/out" > "$WORK/last.log"
  echo "$(now) - $s" | bc -l >> "$WORK/t_ours"
  sed -n 's/.*listener path \([0-9.]*\) s.*/\1/p' "$WORK/last.log" >> "$WORK/t_path"
}

: > "$WORK/t_ff"; : > "$WORK/t_ours"; : > "$WORK/t_path"
i=1
while [ "$i" -le "$RUNS" ]; do
  if [ $((i % 2)) = 1 ]; then run_ff; run_ours; else run_ours; run_ff; fi
  i=$((i + 1))
done
cat "$WORK/last.log"

count() {  # video frames and sound packets of file $1
  v=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1")
  a=$(ffprobe -v error -select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1")
  echo "$v video frames, $a sound packets"
}
OURFILE=$(ls "$WORK"/out/bench_*.mp4)
echo "ffmpeg's file: $(count "$WORK/ff/ff.mov")"
echo "our file:      $(count "$OURFILE")"
[ -z "$(ls "$WORK"/out/*.qdx 2>/dev/null)" ] && echo "our file closed whole: its qdx index was removed"

set -- $(stats "$WORK/t_ff");   FF=$1;   echo "ffmpeg -c copy, whole process:  median $1 s (range $2 .. $3) over $RUNS runs"
set -- $(stats "$WORK/t_ours"); OURS=$1; echo "recorder, whole process:        median $1 s (range $2 .. $3)"
set -- $(stats "$WORK/t_path"); PATH_S=$1; echo "recorder, listener path only:   median $1 s (range $2 .. $3)"
printf 'ratio whole process / ffmpeg: %.2f\n' "$(echo "$OURS / $FF" | bc -l)"
printf 'ratio listener path / ffmpeg: %.2f\n' "$(echo "$PATH_S / $FF" | bc -l)"

: > "$WORK/t_rot"; : > "$WORK/t_rotcpu"
i=1
while [ "$i" -le "$RUNS" ]; do
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  "$TOOL" "$WORK/in.h264" "$WORK/in.alaw" "$WORK/out" 10 > "$WORK/rot.log"
  sed -n 's/.*longest at a rotation \([0-9.]*\) ms.*/\1/p' "$WORK/rot.log" >> "$WORK/t_rot"
  sed -n 's/.*(thread CPU \([0-9.]*\) ms).*/\1/p' "$WORK/rot.log" >> "$WORK/t_rotcpu"
  i=$((i + 1))
done
cat "$WORK/rot.log"
for f in "$WORK"/out/bench_*.mp4; do
  ffmpeg -v error -xerror -i "$f" -f null - || echo "does not decode: $f"
done
echo "files cut every 10 s: $(ls "$WORK"/out/bench_*.mp4 | wc -l), each decodes; qdx left: $(ls "$WORK"/out/*.qdx 2>/dev/null | wc -l)"
set -- $(stats "$WORK/t_rot"); echo "longest stall at a rotation: median $1 ms (range $2 .. $3) over $RUNS runs"
set -- $(stats "$WORK/t_rotcpu"); echo "  the same on the thread's CPU clock: median $1 ms (range $2 .. $3)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
