#!/bin/sh
# Recording 60 s of 720p25 H.264 at 2 Mbit/s with G.711 A-law through the
# facade's listener path (each file written with its qdx frame index), beside
# ffmpeg muxing the same video and sound with -c copy; then the longest stall
# of frame delivery when a file is cut every 10 s (the cut runs on the
# delivery thread).
#
# Both sides are whole processes that read the same two input files and write
# one file of the same frames, pinned to the same cores (CORES, 0,1 by
# default) and timed alike by /usr/bin/time: processor time (user + system),
# the figure compared, and wall time beside it. The runs alternate (which side
# goes first switches every run); every run's two files are checked with
# ffprobe (the same number of video frames as the input and every byte of
# sound on both sides), and a run that fails the check ends the bench without
# figures. The figures are the median and the range of RUNS runs. Each run
# also times both sides' process start alone (`ffmpeg -version`,
# `bench_record --start`), shown with the ratio of what is left after it. The
# recorder's in-process listener path (Add, every frame and piece, Remove; no
# input reading nor process start) is shown on its own, not as a ratio to
# ffmpeg's whole process.
#   bench/record/run-record-bench.sh <build dir>      (RUNS=7 CORES=0,1)
set -e
BUILD="${1:-build}"
RUNS="${RUNS:-7}"
CORES="${CORES:-0,1}"
[ "$RUNS" -ge 5 ] || { echo "RUNS must be 5 or more"; exit 2; }
TOOL="$BUILD/bin/bench_record"
WORK="${TMPDIR:-/tmp}/recordbench.$$"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
echo "machine: $(nproc) cores, runs pinned to cores $CORES; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" \
  -c:v libx264 -preset veryfast -b:v 2M -maxrate 2M -bufsize 4M -bf 0 -g 50 -pix_fmt yuv420p \
  -f h264 "$WORK/in.h264"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=60" \
  -ac 1 -c:a pcm_alaw -f alaw "$WORK/in.alaw"
echo "input: $(stat -c %s "$WORK/in.h264") bytes of video, $(stat -c %s "$WORK/in.alaw") bytes of sound"

stats() {  # median, min and max of the numbers in file $1
  sort -g "$1" | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
                                      printf "%.4f %.4f %.4f", m, v[1], v[NR]}'
}
count_video() {  # video frames of file $1
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
sound_bytes() {  # bytes of sound in file $1
  ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 "$1" |
    awk '{s += $1} END {print s + 0}'
}
IN_FRAMES=$(count_video "$WORK/in.h264")
IN_SOUND=$(stat -c %s "$WORK/in.alaw")
# Recorded sound comes in 320-byte pieces, one per video frame.
WANT_SOUND=$(( IN_FRAMES * 320 < IN_SOUND ? IN_FRAMES * 320 : IN_SOUND ))
check() {  # <side> <file>: the file holds every frame and every byte of sound
  v=$(count_video "$2"); a=$(sound_bytes "$2")
  if [ "$v" != "$IN_FRAMES" ] || [ "$a" != "$WANT_SOUND" ]; then
    echo "run $i, $1: $v of $IN_FRAMES video frames, $a of $WANT_SOUND bytes of sound in $2; no figures"
    exit 1
  fi
}
# timed <name> <command...>: runs it pinned; its processor and wall time go
# to $WORK/<name>.cpu and $WORK/<name>.wall.
timed() {
  name=$1; shift
  if ! /usr/bin/time -f '%e %U %S' -o "$WORK/time" taskset -c "$CORES" "$@"; then
    echo "run $i, $name failed"; cat "$WORK/time"; exit 1
  fi
  tail -1 "$WORK/time" | awk '{print $2 + $3}' >> "$WORK/$name.cpu"
  tail -1 "$WORK/time" | awk '{print $1}' >> "$WORK/$name.wall"
}

run_ff() {
  rm -rf "$WORK/ff" && mkdir -p "$WORK/ff"
  timed ff ffmpeg -hide_banner -loglevel error -y -f h264 -r 25 -i "$WORK/in.h264" \
    -f alaw -ar 8000 -ac 1 -i "$WORK/in.alaw" -map 0:v -map 1:a -c copy -f mov "$WORK/ff/ff.mov"
  check ffmpeg "$WORK/ff/ff.mov"
}
run_ours() {
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  timed ours "$TOOL" "$WORK/in.h264" "$WORK/in.alaw" "$WORK/out" > "$WORK/last.log"
  sed -n 's/.*listener path \([0-9.]*\) s.*/\1/p' "$WORK/last.log" >> "$WORK/t_path"
  set -- "$WORK"/out/bench_*.mp4
  [ $# = 1 ] && [ -f "$1" ] || { echo "run $i: the recorder wrote $# files"; exit 1; }
  [ -z "$(ls "$WORK"/out/*.qdx 2>/dev/null)" ] || { echo "run $i: the recorder left its qdx index"; exit 1; }
  check recorder "$1"
}

for s in ff ours ff_start ours_start; do : > "$WORK/$s.cpu"; : > "$WORK/$s.wall"; done
: > "$WORK/t_path"
i=1
while [ "$i" -le "$RUNS" ]; do
  if [ $((i % 2)) = 1 ]; then run_ff; run_ours; else run_ours; run_ff; fi
  # Each side's start alone, in the same order: both whole-process figures
  # hold it, and it is most of ffmpeg's.
  if [ $((i % 2)) = 1 ]; then
    timed ff_start ffmpeg -hide_banner -version > /dev/null; timed ours_start "$TOOL" --start > /dev/null
  else
    timed ours_start "$TOOL" --start > /dev/null; timed ff_start ffmpeg -hide_banner -version > /dev/null
  fi
  i=$((i + 1))
done
grep "^frames " "$WORK/last.log"  # its figures, without the library's log lines
echo "every run, both files: $IN_FRAMES video frames and $WANT_SOUND bytes of sound; our file closed whole (its qdx index removed)"

echo "$RUNS runs each, whole processes on cores $CORES, median (range):"
set -- $(stats "$WORK/ff.cpu");   FF=$1;   echo "  ffmpeg -c copy  processor time $1 s ($2 .. $3)"
set -- $(stats "$WORK/ff.wall");           echo "                  wall time      $1 s ($2 .. $3)"
set -- $(stats "$WORK/ours.cpu"); OURS=$1; echo "  recorder        processor time $1 s ($2 .. $3)"
set -- $(stats "$WORK/ours.wall");         echo "                  wall time      $1 s ($2 .. $3)"
printf '  ratio of processor time, recorder / ffmpeg (medians): %.2f\n' "$(echo "$OURS / $FF" | bc -l)"
paste "$WORK/ours.cpu" "$WORK/ff.cpu" | awk '{print $1 / $2}' > "$WORK/ratio"
set -- $(stats "$WORK/ratio"); echo "  per run: median $1 ($2 .. $3)"
set -- $(stats "$WORK/ff_start.cpu");   FFS=$1;   echo "  of which the process start alone (ffmpeg -version): $1 s ($2 .. $3)"
set -- $(stats "$WORK/ours_start.cpu"); OURSS=$1; echo "  of which the process start alone (bench_record --start): $1 s ($2 .. $3)"
printf '  ratio of processor time after the start, recorder / ffmpeg (medians): %.2f\n' \
  "$(echo "($OURS - $OURSS) / ($FF - $FFS)" | bc -l)"
set -- $(stats "$WORK/t_path"); echo "recorder's listener path alone, in process (wall): median $1 s ($2 .. $3)"

: > "$WORK/t_rot"; : > "$WORK/t_rotcpu"
i=1
while [ "$i" -le "$RUNS" ]; do
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  taskset -c "$CORES" "$TOOL" "$WORK/in.h264" "$WORK/in.alaw" "$WORK/out" 10 > "$WORK/rot.log"
  sed -n 's/.*longest at a rotation \([0-9.]*\) ms.*/\1/p' "$WORK/rot.log" >> "$WORK/t_rot"
  sed -n 's/.*(thread CPU \([0-9.]*\) ms).*/\1/p' "$WORK/rot.log" >> "$WORK/t_rotcpu"
  # Every run's files: each decodes, together they hold every frame, no
  # index is left behind.
  total=0
  for f in "$WORK"/out/bench_*.mp4; do
    ffmpeg -v error -xerror -i "$f" -f null - || { echo "run $i: $f does not decode; no figures"; exit 1; }
    total=$((total + $(count_video "$f")))
  done
  files=$(ls "$WORK"/out/bench_*.mp4 | wc -l)
  if [ "$total" != "$IN_FRAMES" ] || [ "$files" -lt 2 ] || [ -n "$(ls "$WORK"/out/*.qdx 2>/dev/null)" ]; then
    echo "run $i, cut every 10 s: $files files with $total of $IN_FRAMES video frames$(ls "$WORK"/out/*.qdx >/dev/null 2>&1 && echo ', an index left'); no figures"
    exit 1
  fi
  i=$((i + 1))
done
grep "^frames " "$WORK/rot.log"
echo "files cut every 10 s: $files in every run, each decodes, $IN_FRAMES video frames in all, no qdx left"
set -- $(stats "$WORK/t_rot"); echo "longest stall at a rotation: median $1 ms (range $2 .. $3) over $RUNS runs"
set -- $(stats "$WORK/t_rotcpu"); echo "  the same on the thread's CPU clock: median $1 ms (range $2 .. $3)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
