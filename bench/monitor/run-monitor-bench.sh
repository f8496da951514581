#!/bin/sh
# Runs the camera wall benchmark on a virtual X display.
# Usage: bench/monitor/run-monitor-bench.sh [--busy] <build dir> [benchmark args...]
#   --busy  a busy loop on every core beside the wall for the whole run, as
#           on a loaded machine where the render thread falls behind.
set -e
busy=0
if [ "$1" = "--busy" ]; then
  busy=1
  shift
fi
build="${1:-build}"
[ $# -gt 0 ] && shift
pids=""
stop_busy() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
}
trap stop_busy EXIT INT TERM
if [ "$busy" = 1 ]; then
  n=$(nproc)
  i=0
  while [ "$i" -lt "$n" ]; do
    sh -c 'while :; do :; done' &
    pids="$pids $!"
    i=$((i + 1))
  done
  echo "busy loops: $n" >&2
fi
xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  "$build/bin/monitor_wall_bench" --benchmark_counters_tabular=true "$@"
