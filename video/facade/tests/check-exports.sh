#!/bin/sh
# Only the flat face may leave the library.
set -e
lib="$1"
bad=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(miravant_player_|pxnc_streamex_)' || true)
if [ -n "$bad" ]; then
  echo "unexpected exports:"; echo "$bad"; exit 1
fi
count=$(nm -D --defined-only "$lib" | grep -c -E ' (miravant_player_|pxnc_streamex_)')
[ "$count" -eq 38 ] || { echo "expected 38 exports, found $count"; exit 1; }
