#!/bin/sh
# The media-server client's receive rate beside a plain TCP receive of the
# same stream (two figures), then the CPU share of sixteen paced streams
# (median and range over RUNS runs).
#
# throughput: each run is one process (mediasvr_bench throughput <side>) with
# the in-process stand-in server sending 10000 frames of 100000 bytes as fast
# as the socket takes them; "tcp" recv()s every byte into one buffer,
# "client" takes every frame through the library (network thread, worker,
# the caller's poll; pacing off; the caller sleeps 50 us when no frame is
# ready, as the tcp reader sleeps in recv(), rather than spin on the cores
# the library's threads need). Both are timed from the connect to the last
# byte or frame; a run fails when a side did not account for every byte and
# frame. The client drops frames when its lists fill (the caller and the
# worker fall behind the network thread): a dropped frame was received but
# is not counted as work done. MB/s counts only the frames delivered, as
# they are on the wire, and the drops are shown beside it (count and share
# of the frames sent), with the process CPU per GB each side delivered (the
# server's share included on both) and, from it, the client's frames
# delivered per CPU second as a share of plain TCP's.
#
# path: the same frames written and read back by one thread over loopback
# TCP, frame by frame: "tcp" recv()s them, "client" runs the library's
# receive path on them (network-thread passes, assembly, the caller's poll
# and copy) without its threads: what a frame costs beside reading its
# bytes, free of wake-ups and scheduling.
#
# Every run is pinned to the same cores (CORES, two by default); the sides
# alternate and which goes first switches every round; figures are median
# (range) over RUNS rounds. With OTHER=<an older mediasvr_bench>, its client
# runs in the same rotation as a third side (before/after comparisons).
#   bench/mediasvr/run-mediasvr-bench.sh [build dir]   (RUNS=7 CORES=0,1)
#   THROUGHPUT_ONLY=1 skips the paced streams.
set -e
BUILD="${1:-build}"
RUNS="${RUNS:-7}"
CORES="${CORES:-0,1}"
FRAMES="${FRAMES:-10000}"
TOOL="$BUILD/bin/mediasvr_bench"
WORK="${TMPDIR:-/tmp}/mediasvrbench.$$"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
echo "machine: $(nproc) cores, runs pinned to cores $CORES; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

stats() {  # median, min and max of the numbers in file $1
  sort -g "$1" | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
                                      printf "%.2f %.2f %.2f", m, v[1], v[NR]}'
}

# run <mode> <name> <binary> <side>: one run; its figures go to
# $WORK/<name>*. The library's diagnostic lines (standard output) go to a file.
run() {
  if ! timeout 120 taskset -c "$CORES" "$3" "$1" "$4" "$FRAMES" >"$WORK/out.log" 2>"$WORK/err.log"; then
    echo "$1 run of $2 failed or timed out:"; cat "$WORK/err.log"; exit 1
  fi
  line=$(grep "^$4 " "$WORK/err.log") || { echo "$1 run of $2 printed no figure"; cat "$WORK/err.log"; exit 1; }
  name=$2
  set -- $line
  echo "$2" >> "$WORK/$name"
  echo "$5" >> "$WORK/$name.dropped"
  echo "$6" >> "$WORK/$name.cpu"
  echo "  $name: $2 MB/s, $3 s, $4 frames delivered, $5 dropped, $6 CPU s per GB" >> "$WORK/runs.log"
}

SIDES="tcp client"
[ -n "$OTHER" ] && SIDES="$SIDES other"

measure() {  # <mode>: RUNS rounds of every side, then the figures
  mode=$1
  for s in $SIDES; do : > "$WORK/$s"; : > "$WORK/$s.dropped"; : > "$WORK/$s.cpu"; done
  : > "$WORK/runs.log"
  i=1
  while [ "$i" -le "$RUNS" ]; do
    # Rotate which side goes first.
    set -- $SIDES
    k=$(( (i - 1) % $# ))
    while [ "$k" -gt 0 ]; do first=$1; shift; set -- "$@" "$first"; k=$((k - 1)); done
    for s in "$@"; do
      case "$s" in
        tcp) run "$mode" tcp "$TOOL" tcp ;;
        client) run "$mode" client "$TOOL" client ;;
        other) run "$mode" other "$OTHER" client ;;
      esac
    done
    i=$((i + 1))
  done
  cat "$WORK/runs.log"
  echo "$mode, $FRAMES frames of 100000 bytes, every byte and frame checked on both sides, $RUNS rounds:"
  set -- $(stats "$WORK/tcp");    TCP=$1; echo "  plain TCP receive    median $1 MB/s (range $2 .. $3)"
  set -- $(stats "$WORK/tcp.cpu"); TCPCPU=$1; echo "    process CPU per GB: median $1 s (range $2 .. $3)"
  for s in client other; do
    case " $SIDES " in *" $s "*) ;; *) continue ;; esac
    label="media-server client"; [ "$s" = other ] && label="$OTHER client"
    set -- $(stats "$WORK/$s"); CL=$1; echo "  $label  median $1 MB/s (range $2 .. $3) of frames delivered"
    set -- $(stats "$WORK/$s.dropped")
    printf '    frames dropped (lists full): median %s (range %s .. %s), %.1f%% (%.1f .. %.1f) of the %s sent\n' \
      "$1" "$2" "$3" "$(echo "$1 * 100 / $FRAMES" | bc -l)" "$(echo "$2 * 100 / $FRAMES" | bc -l)" \
      "$(echo "$3 * 100 / $FRAMES" | bc -l)" "$FRAMES"
    set -- $(stats "$WORK/$s.cpu"); CCPU=$1; echo "    process CPU per GB delivered: median $1 s (range $2 .. $3)"
    printf '    ratio to plain TCP (medians): %.2f of its MB/s%s; %.2f of its frames per CPU second\n' \
      "$(echo "$CL / $TCP" | bc -l)" \
      "$([ "$mode" = throughput ] && [ "$s" = client ] && echo ' (goal >= 0.5)')" \
      "$(echo "$TCPCPU / $CCPU" | bc -l)"
  done
  echo "load average after the $mode runs: $(cut -d' ' -f1-3 /proc/loadavg)"
}

measure throughput
measure path

[ -n "$THROUGHPUT_ONLY" ] && exit 0
# Sixteen paced streams, RUNS runs of 30 s each (10 s settling, 20 measured):
# a run counts only when every stream connected and delivered its 25 frames
# a second (24 or more, the measuring window's edges aside).
: > "$WORK/streams.cpu"; : > "$WORK/streams.lib"
i=1
while [ "$i" -le "$RUNS" ]; do
  if ! timeout 120 taskset -c "$CORES" "$TOOL" streams 16 20 >"$WORK/out.log" 2>"$WORK/err.log"; then
    echo "streams run $i failed or timed out:"; cat "$WORK/err.log"; exit 1
  fi
  connected=$(sed -n 's/^streams: .*, \([0-9]*\) connected$/\1/p' "$WORK/err.log")
  rate=$(sed -n 's/^  frames delivered \([0-9.]*\) .*/\1/p' "$WORK/err.log")
  if [ "$connected" != 16 ] || ! awk -v r="$rate" 'BEGIN { exit !(r >= 24) }'; then
    echo "streams run $i did not do the work (connected: $connected, frames per stream a second: $rate):"
    cat "$WORK/err.log"; exit 1
  fi
  sed -n 's/^  client CPU .*, \([0-9.]*\)% per stream.*/\1/p' "$WORK/err.log" >> "$WORK/streams.cpu"
  sed -n 's/^  library threads .* \([0-9.]*\)% per stream.*/\1/p' "$WORK/err.log" >> "$WORK/streams.lib"
  echo "  streams run $i: $(sed -n 's/^  client CPU //p' "$WORK/err.log")"
  i=$((i + 1))
done
echo "streams, 16 paced 25 fps streams at 2 Mbit/s, $RUNS runs:"
set -- $(stats "$WORK/streams.cpu"); echo "  client CPU per stream: median $1% (range $2 .. $3) of a core (goal < 1%; pollers included)"
set -- $(stats "$WORK/streams.lib"); echo "  library threads per stream: median $1% (range $2 .. $3)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
