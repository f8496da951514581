#!/bin/sh
# Runs both media-server client figures. The library writes a diagnostic line
# per poll to standard output: it goes to a file, the figures to the terminal.
# usage: run-mediasvr-bench.sh [build-dir]
set -e
build=${1:-build}
out=$(mktemp)
"$build/bin/mediasvr_bench" throughput 3 >"$out"
"$build/bin/mediasvr_bench" streams 16 20 >"$out"
rm -f "$out"
