#!/usr/bin/env bash
# Peak memory of the rate-distortion coder: `fiftool encode --rd --bpp 1 -q` with the
# default options on every core, measured with /usr/bin/time -v, in bytes per coded
# pixel, at 1024 x 1024, 2048 x 2048 and 4096 x 3072. The pictures are the sample
# photograph enlarged with ImageMagick into BUILD_DIR/bench-rd-memory (never committed).
# The figure includes fiftool's own copy of the picture, libfif's planes and the
# program's code. Prints a Markdown table.
#
#   bash bench/rd/memory.sh [BUILD_DIR]      (SIZES="1024x1024 ..." for a subset)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath "${1:-build}")
work=$build/bench-rd-memory
fiftool=$build/apps/fiftool/fiftool
sizes=${SIZES:-1024x1024 2048x2048 4096x3072}
mkdir -p "$work"

bash scripts/setup.sh test >&2
[ -x "$fiftool" ] || cmake --build "$build" --target fiftool >/dev/null

echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| picture | pixels | peak RSS KB | bytes per pixel | wall (m:s) |"
echo "|---|---|---|---|---|"
for size in $sizes; do
  bmp=$work/astronaut$size.bmp
  [ -f "$bmp" ] || convert "$root/testdata/astronaut256.bmp" -resize "$size!" -type truecolor BMP3:"$bmp"
  pixels=$((${size%x*} * ${size#*x}))
  log=$work/time-$size.txt
  /usr/bin/time -v "$fiftool" encode --rd --bpp 1 -q "$bmp" -o "$work/out-$size.fif" 2>"$log"
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
  per=$(awk -v kb="$kb" -v px="$pixels" 'BEGIN {printf "%.1f", kb * 1024 / px}')
  echo "| astronaut $size | $pixels | $kb | $per | $wall |"
done
