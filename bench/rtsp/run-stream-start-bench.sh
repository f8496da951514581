#!/bin/sh
# Runs the RTSP/RTMP start-up and CPU benchmark on a virtual X display.
# Usage: bench/rtsp/run-stream-start-bench.sh <build dir>
set -e
build="${1:-build}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_AUDIODRIVER=dummy \
  "$build/bin/stream_start_bench"
