#!/bin/sh
# Fails when the shared library exports anything but its QMC_ functions.
syms=$(nm -D --defined-only "$1" | awk '{print $NF}') || exit 1
echo "$syms" | grep -q '^QMC_GetVersion$' || { echo "QMC_GetVersion missing"; exit 1; }
extra=$(echo "$syms" | grep -v '^QMC_')
[ -z "$extra" ] || { echo "unexpected exports:"; echo "$extra"; exit 1; }
