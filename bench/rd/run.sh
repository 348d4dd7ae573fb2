#!/usr/bin/env bash
# Rate-distortion benchmark: PSNR against bits per pixel for Quarnel (over a sweep of T
# at [16,4,T,1]), the rate-distortion mode of `fiftool encode --rd` (over a
# sweep of lambda) and JPEG at the same file sizes (best cjpeg quality that fits), both
# as usual (luma and subsampled chroma) and with the red, green and blue planes coded
# each on its own at full resolution (cjpeg -rgb), which is what a .fif file holds.
# Writes bench/rd/results.tsv, bench/rd/results.md and bench/rd/rd.png.
#
#   bash bench/rd/run.sh [BUILD_DIR]     (BENCH_PHOTOS="astronaut512 ..." for a subset)
#
# The 512 x 512 photographs come from Debian's python3-skimage, fetched with
# `apt-get download` into BUILD_DIR/bench-rd and converted to 24-bit BMP there; coded
# files are cached there too (delete the folder to start over).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath "${1:-build}")
work=$build/bench-rd
mkdir -p "$work/photos" "$work/quarnel" "$work/rd" "$work/jpeg" "$work/tmp"
fiftool=$build/apps/fiftool/fiftool
quarnel=$build/apps/quarnel/Quarnel
cores=$(nproc)

need=()
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
[ -x /usr/bin/convert ] || need+=(imagemagick)
if ((${#need[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q \
    --no-install-recommends "${need[@]}"
fi

# Photographs.
if [ ! -f "$work/photos/retina512.bmp" ]; then
  (cd "$work/tmp" && rm -rf skimage && mkdir skimage && cd skimage &&
    apt-get download python3-skimage >/dev/null && dpkg-deb -x python3-skimage_*.deb x)
  data=$(find "$work/tmp/skimage/x" -type d -path '*skimage/data' | head -1)
  convert "$data/astronaut.png" -type truecolor "BMP3:$work/photos/astronaut512.bmp"
  convert "$data/ihc.png" -type truecolor "BMP3:$work/photos/ihc512.bmp"
  convert "$data/retina.jpg" -resize 512x512 -type truecolor "BMP3:$work/photos/retina512.bmp"
  rm -rf "$work/tmp/skimage"
fi
cp "$root/testdata/astronaut256.bmp" "$work/photos/astronaut256.bmp"
photos=(${BENCH_PHOTOS:-astronaut512 ihc512 retina512 astronaut256})

pixels() { identify -format '%w %h' "$1" | awk '{print $1 * $2}'; }
psnr() {  # psnr ORIGINAL.bmp DECODED.bmp
  "$fiftool" compare "$1" "$2" | sed -n 's/.*PSNR[^0-9]*\([0-9.]*\).*/\1/p' | head -1
}
fif_psnr() {  # fif_psnr ORIGINAL.bmp FILE.fif
  "$fiftool" decode -q "$2" "$work/tmp/$$.bmp"
  psnr "$1" "$work/tmp/$$.bmp"
}
size() { stat -c %s "$1"; }

# Quarnel, [16,4,T,1], in parallel: the slow part on a first run.
sweep_t=(0.0007 0.001 0.0015 0.002 0.003 0.004 0.006 0.009)
jobs=()
for p in "${photos[@]}"; do
  for t in "${sweep_t[@]}"; do
    out=$work/quarnel/${p}_16_4_${t}_1.fif
    [ -f "$out" ] || jobs+=("$work/photos/$p.bmp $out [16,4,$t,1]")
  done
done
if ((${#jobs[@]})); then
  echo "Quarnel: ${#jobs[@]} files" >&2
  # fiftool's encoder writes Quarnel's bytes, faster; Quarnel itself where it has none.
  if "$fiftool" encode --help 2>&1 | grep -q 'R,S,T,F'; then
    for j in "${jobs[@]}"; do
      read -r in out params <<< "$j"
      "$fiftool" encode "$in" "$out" "$params" --quiet >/dev/null
    done
  else
    printf '%s\n' "${jobs[@]}" | xargs -P "$cores" -L 1 sh -c '"$0" "$1" "$2" "$3" >/dev/null' "$quarnel"
  fi
fi

table=$work/results.tsv
printf 'photo\tcoder\tsetting\tbytes\tbpp\tpsnr\n' > "$table"
row() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >> "$table"; }

# jpeg_quality INPUT BYTES OUT.jpg [CJPEG_OPTION...]: the highest quality whose
# optimised file fits BYTES, printed, with OUT.jpg coded at it; nothing when none fits.
jpeg_quality() {
  local input=$1 bytes=$2 out=$3 lo=1 hi=100 best= mid
  shift 3
  while ((lo <= hi)); do
    mid=$(((lo + hi) / 2))
    cjpeg -quality "$mid" -optimize "$@" "$input" > "$out" 2>/dev/null
    if (($(size "$out") <= bytes)); then best=$mid; lo=$((mid + 1)); else hi=$((mid - 1)); fi
  done
  [ -n "$best" ] || return 0
  cjpeg -quality "$best" -optimize "$@" "$input" > "$out" 2>/dev/null
  echo "$best"
}

# JPEG of a photograph in at most BYTES. With a third argument `-rgb` the planes stay
# red, green and blue, each at full resolution and coded on its own, as in a .fif file;
# without it JPEG codes luma and subsampled chroma.
jpeg_fit() {  # jpeg_fit PHOTO BYTES [-rgb] -> "quality bytes psnr" or nothing
  local bmp=$work/photos/$1.bmp f=$work/jpeg/$1${3:-}.jpg best
  best=$(jpeg_quality "$bmp" "$2" "$f" "${@:3}")
  [ -n "$best" ] || return 0
  djpeg -bmp "$f" > "$work/tmp/$$.j.bmp"
  echo "$best $(size "$f") $(psnr "$bmp" "$work/tmp/$$.j.bmp")"
}

# Per plane: the PSNR of each of red, green and blue decoded from the .fif file, and
# that of a grayscale JPEG of the same plane in at most the bytes its records take.
planes=$work/planes.txt
: > "$planes"
plane_psnr() { { compare -metric PSNR "$1" "$2" null: 2>&1 || true; } | awk '{printf "%.2f", $1}'; }
plane_rows() {  # plane_rows PHOTO ORIGINAL.bmp FILE.fif
  "$fiftool" decode -q "$3" "$work/tmp/$$.bmp"
  local bits=($("$fiftool" info "$3" | awk '/ plane: / {print $5}'))
  local c k=0 bytes best jp line=() t=$work/tmp/$$
  for c in R G B; do
    bytes=$((bits[k++] / 8))
    convert "$2" -channel "$c" -separate "$t.o.pgm"
    convert "$work/tmp/$$.bmp" -channel "$c" -separate "$t.d.pgm"
    best=$(jpeg_quality "$t.o.pgm" "$bytes" "$t.g.jpg" -grayscale)
    jp=?
    if [ -n "$best" ]; then
      djpeg -pnm "$t.g.jpg" > "$t.g.pgm"
      jp="$(plane_psnr "$t.o.pgm" "$t.g.pgm") (q$best)"
    fi
    line+=("$bytes" "$(plane_psnr "$t.o.pgm" "$t.d.pgm")" "$jp")
  done
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$1" "${line[@]}" >> "$planes"
}
planes_head="| photo | red bytes | red dB | red JPEG dB | green bytes | green dB | green JPEG dB | blue bytes | blue dB | blue JPEG dB |
|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"

sweep_lambda=(2 4 8 16 32 64 128 256 512)
summary=$work/summary.txt
: > "$summary"
for p in "${photos[@]}"; do
  bmp=$work/photos/$p.bmp
  n=$(pixels "$bmp")
  for t in "${sweep_t[@]}"; do
    f=$work/quarnel/${p}_16_4_${t}_1.fif
    s=$(size "$f")
    row "$p" quarnel "T=$t" "$s" "$(awk -v s="$s" -v n="$n" 'BEGIN{printf "%.3f", 8*s/n}')" \
      "$(fif_psnr "$bmp" "$f")"
  done
  for l in "${sweep_lambda[@]}"; do
    f=$work/rd/${p}_l$l.fif
    "$fiftool" encode "$bmp" "$f" --rd --lambda "$l" --quiet
    s=$(size "$f")
    row "$p" rd "lambda=$l" "$s" "$(awk -v s="$s" -v n="$n" 'BEGIN{printf "%.3f", 8*s/n}')" \
      "$(fif_psnr "$bmp" "$f")"
    read -r q js jp <<< "$(jpeg_fit "$p" "$s")"
    [ -n "${q:-}" ] && row "$p" jpeg "q=$q" "$js" \
      "$(awk -v s="$js" -v n="$n" 'BEGIN{printf "%.3f", 8*s/n}')" "$jp"
    read -r q js jp <<< "$(jpeg_fit "$p" "$s" -rgb)"
    [ -n "${q:-}" ] && row "$p" jpeg-rgb "q=$q" "$js" \
      "$(awk -v s="$js" -v n="$n" 'BEGIN{printf "%.3f", 8*s/n}')" "$jp"
  done
  # At exactly 2 bpp: the budget mode, timed, against JPEG within the same budget.
  budget=$((n * 2 / 8))
  f=$work/rd/${p}_2bpp.fif
  load=$(cut -d' ' -f1 /proc/loadavg)
  start=$(date +%s.%N)
  "$fiftool" encode "$bmp" "$f" --rd --size "$budget" --threads "$cores" --quiet
  secs=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{printf "%.2f", b-a}')
  s=$(size "$f")
  rp=$(fif_psnr "$bmp" "$f")
  row "$p" rd-size "size=$budget" "$s" "$(awk -v s="$s" -v n="$n" 'BEGIN{printf "%.3f", 8*s/n}')" "$rp"
  read -r q js jp <<< "$(jpeg_fit "$p" "$budget")"
  read -r rq rjs rjp <<< "$(jpeg_fit "$p" "$budget" -rgb)"
  plane_rows "$p" "$bmp" "$f"
  # Quarnel at 2 bpp, interpolated between the sweep's neighbours.
  sp=$(awk -F'\t' -v p="$p" '$1==p && $2=="quarnel" {print $5, $6}' "$table" | sort -n |
    awk '{b[NR]=$1; q[NR]=$2} END{for(i=1;i<NR;i++) if (b[i]<=2 && b[i+1]>=2)
      {printf "%.2f", q[i]+(q[i+1]-q[i])*(2-b[i])/(b[i+1]-b[i]); exit} print "n/a"}')
  gain=$(awk -v a="$rp" -v b="$sp" 'BEGIN{if (b == "n/a") print "n/a"; else printf "%+.2f", a-b}')
  gap=$(awk -v a="$rp" -v b="${jp:-0}" 'BEGIN{printf "%+.2f", a-b}')
  rgap=$(awk -v a="$rp" -v b="${rjp:-0}" 'BEGIN{printf "%+.2f", a-b}')
  printf '| %s | %s | %s | %s (q%s) | %s (q%s) | %s | %s | %s | %s of %s | %s s (load %s) |\n' \
    "$p" "$sp" "$rp" "${jp:-?}" "${q:-?}" "${rjp:-?}" "${rq:-?}" "$gain" "$gap" "$rgap" "$s" \
    "$budget" "$secs" "$load" >> "$summary"
done
summary_head="| photo | Quarnel dB | --rd dB | JPEG dB | JPEG RGB dB | --rd vs Quarnel | --rd vs JPEG | --rd vs JPEG RGB | --size bytes | time, $cores threads |
|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "$summary_head"
cat "$summary"
echo
printf '%s\n' "$planes_head"
cat "$planes"

# Table and plot for the README.
out=$root/bench/rd
cp "$table" "$out/results.tsv"
{
  echo "At 2 bits per pixel (Quarnel interpolated between its neighbours in the sweep; load:"
  echo "the one-minute load average when the timed run started, on $(nproc) cores):"
  echo
  printf '%s\n' "$summary_head"
  cat "$summary"
  echo
  echo "The same 2-bpp files plane by plane, against a grayscale JPEG of each plane in at most"
  echo "the bytes that plane's records take:"
  echo
  printf '%s\n' "$planes_head"
  cat "$planes"
  echo
  echo "| photo | coder | setting | bytes | bpp | PSNR dB |"
  echo "|---|---|---|---:|---:|---:|"
  tail -n +2 "$table" | awk -F'\t' '{printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6}'
} > "$out/results.md"
for p in "${photos[@]}"; do
  for c in quarnel rd jpeg jpeg-rgb; do
    awk -F'\t' -v p="$p" -v c="$c" '$1==p && $2==c {print $5, $6}' "$table" | sort -n \
      > "$work/tmp/$p.$c.dat"
  done
done
gnuplot <<GP
set terminal pngcairo size 1200,900 font ",10"
set output "$out/rd.png"
set multiplot layout 2,2
set grid
set xlabel "bits per pixel"
set ylabel "PSNR (dB, RGB)"
set key bottom right
set xrange [0:8]
$(for p in "${photos[@]}"; do
  echo "set title \"$p\""
  echo "plot \"$work/tmp/$p.quarnel.dat\" with linespoints title \"Quarnel [16,4,T,1]\", \\"
  echo "     \"$work/tmp/$p.rd.dat\" with linespoints title \"fiftool encode --rd\", \\"
  echo "     \"$work/tmp/$p.jpeg.dat\" with linespoints title \"JPEG (cjpeg -optimize)\", \\"
  echo "     \"$work/tmp/$p.jpeg-rgb.dat\" with linespoints dashtype 2 title \"JPEG, planes R, G, B (cjpeg -optimize -rgb)\""
done)
unset multiplot
GP
echo "wrote $out/results.tsv, $out/results.md, $out/rd.png"
