#!/bin/sh
# Fails when the library exports anything but its seven vk_media_player_* functions.
set -e
syms=$(nm -D --defined-only "$1" | awk '{print $3}')
other=$(printf '%s\n' "$syms" | grep -v '^vk_media_player_' | grep -v '^$' || true)
[ -z "$other" ] || { echo "unexpected exports: $other"; exit 1; }
n=$(printf '%s\n' "$syms" | grep -c '^vk_media_player_')
[ "$n" -eq 7 ] || { echo "expected 7 exports, found $n"; exit 1; }
