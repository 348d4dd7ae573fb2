#!/bin/sh
# The shared library exports the C API's functions and nothing else.
set -eu
lib=$1
others=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[A-Z]$/ && $3 !~ /^fif_/ {print $3}')
if [ -n "$others" ]; then
  echo "exported beside fif_*:"; echo "$others"; exit 1
fi
nm -D --defined-only "$lib" | grep -q ' T fif_decode_memory$'
objdump -p "$lib" | grep -q 'SONAME *libfif\.so\.1$'
