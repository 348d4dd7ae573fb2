#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine with what building the programs needs, builds them
# (not the tests) into build-demo/, and codes the sample photograph three ways: Quarnel
# with the given parameter string (R,S,T,F; [16,4,0.001,1] by default), then the
# rate-distortion coder (fiftool encode --rd) at Quarnel's size and at a tenth of it.
# Usage: bash scripts/demo.sh [R,S,T,F]
set -euo pipefail
cd "$(dirname "$0")/.."
params=${1:-[16,4,0.001,1]}
sample=testdata/astronaut256.bmp
build=build-demo
out=out
log=$out/demo.log
mkdir -p "$out"
: >"$log"

scratch=$(mktemp -d)
# Everything but the summary goes to the log; on a failure its end is shown.
finish() {
  local status=$?
  rm -rf "$scratch"
  if ((status)); then
    echo "demo failed; the end of $log:" >&2
    tail -n 20 "$log" >&2
  fi
}
trap finish EXIT

echo "Installing what the build needs (scripts/setup.sh demo)..."
bash scripts/setup.sh demo >>"$log" 2>&1

echo "Building the programs into $build/..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIF_BUILD_TESTS=OFF >>"$log" 2>&1
targets=(Quarnel fiftool)
# Vellisk is configured only where Qt 6 Widgets was found.
if grep -qx 'Vellisk: phony' <<<"$(ninja -C "$build" -t targets)"; then
  targets+=(Vellisk)
fi
echo "  ${targets[*]}"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >>"$log" 2>&1
quarnel=$build/apps/quarnel/Quarnel
fiftool=$build/apps/fiftool/fiftool
vellisk=$build/apps/vellisk/qt/Vellisk

base=$out/astronaut256
read -r width height < <(od -An -t d4 -j 18 -N 8 "$sample")

# summary LABEL FILE.fif: decodes FILE.fif to PNG (and to a BMP for the side by side)
# and prints one line: bytes, bits per pixel, PSNR against the sample, the file.
summary() {
  local label=$1 fif=$2 name
  name=$(basename "$fif" .fif)
  "$fiftool" decode "$fif" "${fif%.fif}.png" >>"$log" 2>&1
  "$fiftool" decode "$fif" "$scratch/$name.bmp" >>"$log" 2>&1
  local bytes psnr pixels
  bytes=$(stat -c %s "$fif")
  psnr=$("$fiftool" compare "$sample" "${fif%.fif}.png" | tee -a "$log" | sed -n 's/^PSNR \([0-9.]*\) dB.*/\1/p')
  pixels=$((width * height))
  LC_ALL=C awk -v l="$label" -v b="$bytes" -v p="$pixels" -v q="$psnr" -v f="$fif" \
    'BEGIN { printf "  %-34s %7d bytes %6.2f bpp  PSNR %5.2f dB  %s\n", l, b, 8 * b / p, q, f }'
}

echo
echo "The sample photograph $sample: $width x $height pixels, $(stat -c %s "$sample") bytes as a 24-bit BMP."
echo "Coded three ways (bpp: bits per pixel, 24 in the BMP; PSNR: closeness to the"
echo "original in dB, higher is closer; above about 40 dB the eye sees no difference):"

echo "== Quarnel $sample $base.fif $params" >>"$log"
"$quarnel" "$sample" "$base.fif" "$params" >>"$log" 2>&1
summary "Quarnel $params" "$base.fif"
size=$(stat -c %s "$base.fif")

echo "== fiftool encode --rd --size $size" >>"$log"
"$fiftool" encode "$sample" "$base-rd.fif" --rd --size "$size" --quiet >>"$log" 2>&1
summary "fiftool encode --rd, the same size" "$base-rd.fif"

echo "== fiftool encode --rd --size $((size / 10))" >>"$log"
"$fiftool" encode "$sample" "$base-rd10.fif" --rd --size "$((size / 10))" --quiet >>"$log" 2>&1
summary "fiftool encode --rd, a tenth of it" "$base-rd10.fif"

inputs=("$sample" "$scratch/astronaut256.bmp" "$scratch/astronaut256-rd.bmp" "$scratch/astronaut256-rd10.bmp")
python3 scripts/side_by_side.py "$out/side-by-side.png" "${inputs[@]}" >>"$log" 2>&1
python3 scripts/side_by_side.py "$out/side-by-side-face.png" "${inputs[@]}" --crop 64,32,128,128 >>"$log" 2>&1

echo
echo "Decoded (10 passes, as the viewer shows them): $base.png, $base-rd.png, $base-rd10.png"
echo "Side by side (the original, Quarnel, --rd the same size, --rd a tenth): $out/side-by-side.png"
echo "  and the face at full size: $out/side-by-side-face.png"
echo "The coders' console text and the build's: $log"
echo
# Each way of viewing a .fif file, one line each.
echo "To view a file:"
if [ -x "$vellisk" ]; then
  echo "  $vellisk   (Файл → Открыть, that is File → Open, then $base-rd.fif)"
fi
echo "  $fiftool decode $base-rd.fif picture.png   (then any picture viewer)"
echo "To code your own picture (24-bit BMP or PNG) to about 1 bit per pixel:"
echo "  $fiftool encode photo.png photo.fif --rd --bpp 1"
