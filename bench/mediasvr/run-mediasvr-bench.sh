#!/bin/sh
# The media-server client's receive rate beside a plain TCP receive of the
# same stream, then the CPU share of sixteen paced streams.
#
# Throughput: each run is one process (mediasvr_bench throughput <side>) with
# the in-process stand-in server sending 10000 frames of 100000 bytes as fast
# as the socket takes them; "tcp" recv()s every byte into one buffer, "client"
# takes every frame through the library (network thread, worker, poller,
# pacing off). Both are timed from the connect to the last byte or frame;
# a run fails when a side did not account for every byte and frame. The
# client may drop frames when its lists fill (the caller cannot keep up):
# MB/s counts only the frames delivered, as they are on the wire, and the
# drops are shown, with the process CPU per GB each side got (the
# in-process server's share included on both sides; the client's caller
# sleeps 50 us when no frame is ready, so it does not spin on the cores). Every run is
# pinned to the same cores (CORES, two by default); the sides alternate and
# which goes first switches every round; figures are median (range) over RUNS
# rounds. With OTHER=<an older mediasvr_bench>, its client runs in the same
# rotation as a third side (before/after comparisons).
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

# run <name> <binary> <side>: one run; its MB/s goes to $WORK/<name>. The
# library's diagnostic lines (standard output) go to a file.
run() {
  if ! timeout 120 taskset -c "$CORES" "$2" throughput "$3" "$FRAMES" >"$WORK/out.log" 2>"$WORK/err.log"; then
    echo "run of $1 failed or timed out:"; cat "$WORK/err.log"; exit 1
  fi
  line=$(grep "^$3 " "$WORK/err.log") || { echo "run of $1 printed no figure"; cat "$WORK/err.log"; exit 1; }
  set -- "$1" $line
  echo "$3" >> "$WORK/$1"
  echo "$6" >> "$WORK/$1.dropped"
  echo "$7" >> "$WORK/$1.cpu"
  echo "  $1: $3 MB/s, $4 s, $5 frames delivered, $6 dropped, $7 CPU s per GB" >> "$WORK/runs.log"
}

SIDES="tcp client"
[ -n "$OTHER" ] && SIDES="$SIDES other"
for s in $SIDES; do : > "$WORK/$s"; : > "$WORK/$s.dropped"; : > "$WORK/$s.cpu"; done
: > "$WORK/runs.log"
one() {
  case "$1" in
    tcp) run tcp "$TOOL" tcp ;;
    client) run client "$TOOL" client ;;
    other) run other "$OTHER" client ;;
  esac
}
i=1
while [ "$i" -le "$RUNS" ]; do
  # Rotate which side goes first.
  set -- $SIDES
  k=$(( (i - 1) % $# ))
  while [ "$k" -gt 0 ]; do first=$1; shift; set -- "$@" "$first"; k=$((k - 1)); done
  for s in "$@"; do one "$s"; done
  i=$((i + 1))
done
cat "$WORK/runs.log"
echo "throughput, $FRAMES frames of 100000 bytes, every byte and frame checked on both sides, $RUNS rounds:"
set -- $(stats "$WORK/tcp");    TCP=$1; echo "  plain TCP receive    median $1 MB/s (range $2 .. $3)"
set -- $(stats "$WORK/tcp.cpu"); echo "    process CPU per GB: median $1 s (range $2 .. $3)"
set -- $(stats "$WORK/client"); CL=$1;  echo "  media-server client  median $1 MB/s (range $2 .. $3) of frames delivered"
set -- $(stats "$WORK/client.dropped"); echo "    frames dropped (lists full): median $1 (range $2 .. $3)"
set -- $(stats "$WORK/client.cpu"); echo "    process CPU per GB delivered: median $1 s (range $2 .. $3)"
printf '  ratio client / plain TCP: %.2f (goal >= 0.5)\n' "$(echo "$CL / $TCP" | bc -l)"
if [ -n "$OTHER" ]; then
  set -- $(stats "$WORK/other"); OT=$1; echo "  $OTHER client  median $1 MB/s (range $2 .. $3)"
  set -- $(stats "$WORK/other.dropped"); echo "    frames dropped (lists full): median $1 (range $2 .. $3)"
  set -- $(stats "$WORK/other.cpu"); echo "    process CPU per GB delivered: median $1 s (range $2 .. $3)"
  printf '  ratio other client / plain TCP: %.2f\n' "$(echo "$OT / $TCP" | bc -l)"
fi
echo "load average after the throughput runs: $(cut -d' ' -f1-3 /proc/loadavg)"

[ -n "$THROUGHPUT_ONLY" ] && exit 0
timeout 120 taskset -c "$CORES" "$TOOL" streams 16 20 >"$WORK/out.log"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
