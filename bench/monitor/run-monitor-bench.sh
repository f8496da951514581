#!/bin/sh
# Runs the camera wall benchmark on a virtual X display.
# Usage: bench/monitor/run-monitor-bench.sh <build dir>
set -e
build="${1:-build}"
exec xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  "$build/bin/monitor_wall_bench" --benchmark_counters_tabular=true
