#!/usr/bin/env bash
# Fractal zoom against interpolation, on real photographs: each 512 x 512 photograph is
# reduced to 256 x 256 (box filter: every output pixel the mean of 2 x 2), coded with
# `fiftool encode --rd` at 2 and 4 bits per pixel, and brought back to 512 x 512
#   - by decoding at x2 (`fiftool decode --scale 2`), plain and with --smooth-edges;
#   - by repeating every pixel 2 x 2, and by bicubic (Catmull-Rom) and Lanczos-3
#     enlargement (ImageMagick -resize 200%), of the file decoded at 256 x 256;
#   - by the same enlargements of the reduction itself, uncoded (what interpolation
#     does with a perfect 256 x 256 picture).
# Each is compared with the 512 x 512 original: PSNR (RGB pooled) and SSIM on luma
# (bench/zoom/measure.py). Writes bench/zoom/results.tsv, results.md and zoom.png
# (crops side by side).
#
#   bash bench/zoom/run.sh [BUILD_DIR]     (ZOOM_PHOTOS="astronaut camera" for a subset)
#
# The photographs come from Debian's python3-skimage, fetched with `apt-get download`
# into BUILD_DIR/bench-zoom (never committed); coded files are cached there too.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath "${1:-build}")
work=$build/bench-zoom
mkdir -p "$work/photos" "$work/tmp"
fiftool=$build/apps/fiftool/fiftool
python=/usr/bin/python3  # Debian's, with python3-numpy and python3-pil
[ -x "$fiftool" ] || bash scripts/build.sh "$build" >/dev/null

need=()
[ -x /usr/bin/convert ] || need+=(imagemagick)
"$python" -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
"$python" -c 'import PIL' 2>/dev/null || need+=(python3-pil)
if ((${#need[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q \
    --no-install-recommends "${need[@]}"
fi
convert=/usr/bin/convert

# Photographs, 512 x 512 truecolour.
if [ ! -f "$work/photos/retina.png" ]; then
  (cd "$work/tmp" && rm -rf skimage && mkdir skimage && cd skimage &&
    apt-get download python3-skimage >/dev/null && dpkg-deb -x python3-skimage_*.deb x)
  data=$(find "$work/tmp/skimage/x" -type d -path '*skimage/data' | head -1)
  for p in astronaut camera ihc gravel brick; do
    "$convert" "$data/$p.png" -type truecolor "PNG24:$work/photos/$p.png"
  done
  "$convert" "$data/retina.jpg" -filter Lanczos -resize 512x512 -type truecolor "PNG24:$work/photos/retina.png"
  rm -rf "$work/tmp/skimage"
fi
photos=(${ZOOM_PHOTOS:-astronaut camera ihc retina gravel brick})

measure() { "$python" bench/zoom/measure.py "$@"; }
enlarge() {  # enlarge FILTER IN OUT
  "$convert" "$2" -filter "$1" -resize 200% -type truecolor "PNG24:$3"
}

tsv=$root/bench/zoom/results.tsv
printf 'photo\tbpp\tmethod\tpsnr\tssim\n' >"$tsv"
for p in "${photos[@]}"; do
  d=$work/$p
  mkdir -p "$d"
  original=$work/photos/$p.png
  "$convert" "$original" -filter Box -resize 256x256 -type truecolor "BMP3:$d/reduced.bmp"
  enlarge Catrom "$d/reduced.bmp" "$d/reduced-bicubic.png"
  enlarge Lanczos "$d/reduced.bmp" "$d/reduced-lanczos.png"
  read -r ps ss < <(measure "$original" "$d/reduced-bicubic.png")
  printf '%s\t-\treduction, bicubic\t%s\t%s\n' "$p" "$ps" "$ss" >>"$tsv"
  read -r ps ss < <(measure "$original" "$d/reduced-lanczos.png")
  printf '%s\t-\treduction, Lanczos\t%s\t%s\n' "$p" "$ps" "$ss" >>"$tsv"
  for bpp in 2 4; do
    fif=$d/rd$bpp.fif
    [ -f "$fif" ] || "$fiftool" encode "$d/reduced.bmp" "$fif" --rd --bpp "$bpp" --quiet
    actual=$(stat -c %s "$fif" | awk '{printf "%.2f", $1 * 8 / (256 * 256)}')
    "$fiftool" decode "$fif" "$d/rd$bpp.png"
    "$fiftool" decode "$fif" "$d/rd$bpp-x2.png" --scale 2
    "$fiftool" decode "$fif" "$d/rd$bpp-x2-smooth.png" --scale 2 --smooth-edges
    "$convert" "$d/rd$bpp.png" -scale 200% -type truecolor "PNG24:$d/rd$bpp-doubled.png"
    enlarge Catrom "$d/rd$bpp.png" "$d/rd$bpp-bicubic.png"
    enlarge Lanczos "$d/rd$bpp.png" "$d/rd$bpp-lanczos.png"
    for m in x2 x2-smooth doubled bicubic lanczos; do
      case $m in
      x2) name="fractal x2" ;;
      x2-smooth) name="fractal x2, smoothed edges" ;;
      doubled) name="decoded, pixels doubled" ;;
      bicubic) name="decoded, bicubic" ;;
      lanczos) name="decoded, Lanczos" ;;
      esac
      read -r ps ss < <(measure "$original" "$d/rd$bpp-$m.png")
      printf '%s\t%s\t%s\t%s\t%s\n' "$p" "$actual" "$name" "$ps" "$ss" >>"$tsv"
    done
  done
done

# The Markdown table: one row per photograph and rate, PSNR / SSIM per method.
"$python" - "$tsv" >"$root/bench/zoom/results.md" <<'EOF'
import collections, csv, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
methods = ["fractal x2", "fractal x2, smoothed edges", "decoded, pixels doubled", "decoded, bicubic",
           "decoded, Lanczos"]
reduction = {r["photo"]: r for r in rows if r["bpp"] == "-" and r["method"] == "reduction, Lanczos"}
reduction_bicubic = {r["photo"]: r for r in rows if r["bpp"] == "-" and r["method"] == "reduction, bicubic"}
table = collections.OrderedDict()
for r in rows:
    if r["bpp"] != "-":
        table.setdefault((r["photo"], r["bpp"]), {})[r["method"]] = r
print("| photo | bpp | " + " | ".join(methods) + " | reduction, bicubic | reduction, Lanczos |")
print("|---|---|" + "---|" * (len(methods) + 2))
for (photo, bpp), by in table.items():
    best_psnr = max(float(by[m]["psnr"]) for m in methods)
    best_ssim = max(float(by[m]["ssim"]) for m in methods)
    cells = []
    for m in methods:
        p, s = by[m]["psnr"], by[m]["ssim"]
        p = f"**{p}**" if float(p) == best_psnr else p
        s = f"**{s}**" if float(s) == best_ssim else s
        cells.append(f"{p} / {s}")
    extra = [f"{t[photo]['psnr']} / {t[photo]['ssim']}" for t in (reduction_bicubic, reduction)]
    print(f"| {photo} | {bpp} | " + " | ".join(cells) + " | " + " | ".join(extra) + " |")
EOF

# Crops side by side: a 128 x 128 detail of the first photograph at 2 and 4 bpp.
first=${photos[0]}
"$python" - "$root/bench/zoom/zoom.png" "$work/photos/$first.png" "$work/$first" <<'EOF'
import sys
from PIL import Image, ImageDraw
out, original, d = sys.argv[1], sys.argv[2], sys.argv[3]
box = (176, 64, 304, 192)  # the face, in the 512 x 512 picture
columns = [("original", lambda bpp: original), ("fractal x2", lambda bpp: f"{d}/rd{bpp}-x2.png"),
           ("x2, smoothed", lambda bpp: f"{d}/rd{bpp}-x2-smooth.png"),
           ("decoded, Lanczos", lambda bpp: f"{d}/rd{bpp}-lanczos.png"),
           ("reduction, Lanczos", lambda bpp: f"{d}/reduced-lanczos.png")]
side, label = 128, 14
sheet = Image.new("RGB", (len(columns) * (side + 4) + 40, 2 * (side + label) + label), "white")
draw = ImageDraw.Draw(sheet)
for c, (name, _) in enumerate(columns):
    draw.text((40 + c * (side + 4), 1), name, fill="black")
for r, bpp in enumerate((2, 4)):
    y = label + r * (side + label)
    draw.text((2, y + side // 2), f"{bpp} bpp", fill="black")
    for c, (_, path) in enumerate(columns):
        sheet.paste(Image.open(path(bpp)).convert("RGB").crop(box), (40 + c * (side + 4), y))
sheet.save(out, optimize=True)
EOF
cat "$root/bench/zoom/results.md"
