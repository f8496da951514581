#!/bin/sh
# Runs the RTSP/RTMP start-up and CPU benchmark on a virtual X display, the
# benchmark and its servers pinned to the same cores (CPUS, 0,1 by default),
# within a time limit.
# Usage: bench/rtsp/run-stream-start-bench.sh <build dir> [--start-only | --cpu-only]
#          [--runs N] [--cpu-runs N] [--seed S]
set -e
build="${1:-build}"
[ $# -gt 0 ] && shift
exec timeout 1200 xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_AUDIODRIVER=dummy \
  taskset -c "${CPUS:-0,1}" "$build/bin/stream_start_bench" "$@"
