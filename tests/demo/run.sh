#!/usr/bin/env bash
# Runs the README's demo (scripts/demo.sh) and checks what it tells: it exits 0, every
# file it names under out/ or build-demo/ is there, each coder's summary line gives
# bytes equal to its file's size, bits per pixel that agree with them, and a PSNR in dB;
# the side-by-side pictures are PNGs of four pictures in a row.
set -euo pipefail
cd "$(dirname "$0")/../.."
report=$(mktemp)
trap 'rm -f "$report"' EXIT

fail() {
  echo "demo test: $*" >&2
  echo "--- the demo printed:" >&2
  cat "$report" >&2
  exit 1
}

bash scripts/demo.sh >"$report" 2>&1 || fail "scripts/demo.sh exited with $?"

# Every path the demo names, checked for existence (picture.png and photo.* are
# examples for the reader, not files the demo writes).
mapfile -t named < <(grep -oE '(out|build-demo)/[A-Za-z0-9_./-]+' "$report" | sed 's/[.,]*$//' | sort -u)
((${#named[@]} >= 8)) || fail "expected the demo to name its files, found ${#named[@]}"
for f in "${named[@]}"; do
  [ -e "$f" ] || fail "it names $f, which is not there"
done

read -r width height < <(od -An -t d4 -j 18 -N 8 testdata/astronaut256.bmp)
coders=0
while read -r bytes bpp psnr file; do
  coders=$((coders + 1))
  [ -f "$file" ] || fail "no file $file"
  [ "$(stat -c %s "$file")" = "$bytes" ] || fail "$file: $bytes bytes in the summary, $(stat -c %s "$file") on disk"
  LC_ALL=C awk -v b="$bytes" -v r="$bpp" -v p=$((width * height)) -v q="$psnr" \
    'BEGIN { e = 8 * b / p - r; exit !(e < 0.006 && e > -0.006 && q > 10 && q < 99) }' ||
    fail "$file: $bpp bpp or $psnr dB do not fit $bytes bytes"
done < <(sed -nE 's/^ +(Quarnel|fiftool encode --rd).* ([0-9]+) bytes +([0-9.]+) bpp +PSNR +([0-9.]+) dB +([^ ]+)$/\2 \3 \4 \5/p' "$report")
((coders == 3)) || fail "expected three summary lines (Quarnel and two --rd), found $coders"

# Each side-by-side PNG: the signature, and a width of four pictures and three gaps.
for png in out/side-by-side.png out/side-by-side-face.png; do
  [ "$(head -c 8 "$png" | od -An -t x1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  read -r w h < <(od -An -t u1 -j 16 -N 8 "$png" |
    awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  case $png in
  *face*) side=128 ;;
  *) side=$width ;;
  esac
  [ "$w" = $((4 * side + 3 * 8)) ] || fail "$png is $w pixels wide, expected four pictures of $side and three gaps"
done
echo "demo test: passed (${#named[@]} files named, $coders coders)"
