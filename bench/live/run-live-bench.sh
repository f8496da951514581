#!/bin/sh
# Runs the live start-up benchmark on a virtual X display.
# Usage: bench/live/run-live-bench.sh <build dir>
set -e
build="${1:-build}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  "$build/bin/live_start_bench"
