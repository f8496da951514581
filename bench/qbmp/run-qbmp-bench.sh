#!/bin/sh
# QBMP receive beside plain TCP receive of the same bytes, in one process
# pinned to cpus, the sides alternated; median and range over RUNS runs of
# each, every frame checked; then the processor share of one 2 Mbit/s stream
# over as many runs. Bounded inside (every wait, and a watchdog) and by the
# timeout here.
#   bench/qbmp/run-qbmp-bench.sh <build dir> [runs] [cpus]   (7 runs, cpus 2,3)
set -e
BUILD="${1:-build}"
RUNS="${2:-7}"
CPUS="${3:-2,3}"
echo "machine: $(nproc) cores, load average at start: $(cut -d' ' -f1-3 /proc/loadavg); cpus $CPUS"
timeout -k 10 900 taskset -c "$CPUS" "$BUILD/bin/qbmp_receive_bench" "$RUNS"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
