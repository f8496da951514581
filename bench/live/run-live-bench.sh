#!/bin/sh
# Runs the live start-up benchmark on a virtual X display, pinned to cpus,
# within a time limit. Prints the seed; pass it back to repeat the runs.
#   bench/live/run-live-bench.sh <build dir> [runs] [connects per run] [seed] (7, 10; cpus: CPUS=2,3)
set -e
build=$(cd "${1:-build}" && pwd)
runs="${2:-7}"
connects="${3:-10}"
seed="${4:-}"
work=$(mktemp -d)
out="$work/out.txt"
trap 'rm -rf "$work"' EXIT
cd "$work" # the player writes its log files into the working folder
echo "machine: $(nproc) cores, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
rc=0
timeout -k 10 1800 xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  taskset -c "${CPUS:-2,3}" "$build/bin/live_start_bench" "$runs" "$connects" $seed > "$out" 2>&1 || rc=$?
# The player's thread bookkeeping lines are left out.
grep -v '^~\{0,1\}CBaseThread::\|^m_nIndex=' "$out" || true
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $rc
