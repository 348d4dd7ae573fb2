#!/usr/bin/env bash
# Encoder benchmark on real photographs: the scalar reference against the optimised
# coder on one thread and on every core, with speed-ups, peak memory and a check that
# all three wrote the same stream. Prints a Markdown table.
#
# Pictures: testdata/astronaut256.bmp, and the 512 x 512 original of it from Debian's
# python3-skimage, fetched with apt-get download and converted with ImageMagick into
# the build folder (never committed); no photograph there is 2048 x 2048, so the
# 2048 x 2048 one is that original enlarged four times (Lanczos), which is smoother than
# a real photograph of that size. ONE_THREAD_CAP (seconds, default 120) stops its
# one-thread run the way REFERENCE_CAP stops a reference run. The last column decodes the file written with the
# record-list decoder and the re-parsing one. REFERENCE_CAP (seconds, default 600) stops a
# reference run that takes longer; its time is then extrapolated and marked so. The
# optimised runs are the best of REPEAT (default 3). LARGE_ONLY=1 keeps the rows the
# search's targets are stated for: 512 x 512 in best-match mode and the two 2048 rows.
# BASELINE (a git revision, or a fiftool executable) adds a table of the two 2048 rows on
# every core with that code and with this, taken in turns in the same minutes, so that a
# speed-up over older code does not depend on how fast the shared machine is that hour.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
cap=${REFERENCE_CAP:-600}
repeat=${REPEAT:-3}
one_cap=${ONE_THREAD_CAP:-120}
data="$build/bench-data"

bash scripts/setup.sh test
if ! command -v convert >/dev/null || ! convert -version 2>/dev/null | grep -q ImageMagick; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends imagemagick
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIF_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target encode_bench >/dev/null
baseline=${BASELINE:-}
if [ -n "$baseline" ] && [ ! -x "$baseline" ]; then
  # A revision: its tree, from git archive (no worktree is registered), built once.
  revision=$(git rev-parse --verify --quiet "$baseline^{commit}") ||
    { echo "BASELINE: $baseline is neither an executable nor a git revision" >&2; exit 2; }
  source_dir="$build/baseline-$revision"
  if [ ! -x "$source_dir/build/apps/fiftool/fiftool" ]; then
    rm -rf "$source_dir" && mkdir -p "$source_dir"
    git archive "$revision" | tar -x -C "$source_dir"
    cmake -S "$source_dir" -B "$source_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DFIF_BUILD_TESTS=OFF >/dev/null
    cmake --build "$source_dir/build" --target fiftool >/dev/null
  fi
  baseline="$source_dir/build/apps/fiftool/fiftool"
fi
[ -z "$baseline" ] || cmake --build "$build" --target fiftool >/dev/null

mkdir -p "$data"
cp testdata/astronaut256.bmp "$data/astronaut256.bmp"
if [ ! -f "$data/astronaut512.bmp" ]; then
  (cd "$data" && apt-get download python3-skimage >/dev/null 2>&1 && dpkg-deb -x python3-skimage_*.deb skimage)
  png=$(find "$data/skimage" -name astronaut.png | head -n 1)
  convert "$png" -type truecolor BMP3:"$data/astronaut512.bmp"
  # A tiny picture shows what every run costs whatever the picture: code, libraries, stacks.
  convert "$png" -resize 16x16 -type truecolor BMP3:"$data/tiny16.bmp"
fi
if [ ! -f "$data/astronaut2048.bmp" ]; then
  png=$(find "$data/skimage" -name astronaut.png | head -n 1)
  convert "$png" -filter Lanczos -resize 2048x2048 -type truecolor BMP3:"$data/astronaut2048.bmp"
fi
if [ ! -f "$data/ladybird2048x1600.bmp" ]; then
  (cd "$data" && apt-get download mate-backgrounds >/dev/null 2>&1 && dpkg-deb -x mate-backgrounds_*.deb mate)
  jpg=$(find "$data/mate" -name LadyBird.jpg | head -n 1)
  convert "$jpg" -gravity center -crop 2048x1600+0+0 +repage -type truecolor BMP3:"$data/ladybird2048x1600.bmp"
fi

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs) at $(grep -m1 'cpu MHz' /proc/cpuinfo | cut -d: -f2 | xargs) MHz, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Reference cap: ${cap} s; optimised runs: best of ${repeat}"
echo
echo "| picture | [R,S,T,F] | reference s | 1 thread s | $(nproc) threads s | 1 thread speed-up | all cores speed-up | per core | exhaustive multiply-adds | ideal AVX2 core s | 1 thread / ideal | peak RSS MB (ref / 1 / all) | baseline + budget MB | same bytes | decoding: list / re-parse |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
if [ "${LARGE_ONLY:-0}" = 1 ]; then
  "$build/bench/encode_bench" "$data/astronaut512.bmp" 16,4,0.001,1 --reference-cap "$cap" --repeat "$repeat" || true
else
  "$build/bench/encode_bench" "$data/tiny16.bmp" 16,4,0.001,1 --reference-cap "$cap" --repeat "$repeat" || true
  for picture in astronaut256 astronaut512; do
    for params in 16,4,0.001,1 8,4,0.002,0 16,2,0.0005,1; do
      "$build/bench/encode_bench" "$data/$picture.bmp" "$params" --reference-cap "$cap" --repeat "$repeat" || true
    done
  done
fi
"$build/bench/encode_bench" "$data/astronaut2048.bmp" 16,4,0.001,1 --reference-cap "$cap" \
  --one-thread-cap "$one_cap" --repeat 1 || true
"$build/bench/encode_bench" "$data/ladybird2048x1600.bmp" 16,4,0.001,1 --reference-cap "$cap" \
  --one-thread-cap "$one_cap" --repeat 1 || true
if [ -n "$baseline" ]; then
  # Each code runs twice, in turns (baseline, this, this, baseline); the best of each is kept.
  echo
  echo "Every core against the baseline ${BASELINE}, [16,4,0.001,1], best of two runs in turns:"
  echo
  echo "| picture | baseline s | this code s | speed-up | same bytes |"
  echo "|---|---|---|---|---|"
  for picture in astronaut2048 ladybird2048x1600; do
    times=()
    for code in "$baseline" "$build/apps/fiftool/fiftool" "$build/apps/fiftool/fiftool" "$baseline"; do
      out="$data/baseline-run-${#times[@]}.fif"
      start=$EPOCHREALTIME
      "$code" encode -q -p '[16,4,0.001,1]' "$data/$picture.bmp" -o "$out"
      times+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')")
    done
    same=no
    cmp -s "$data/baseline-run-0.fif" "$data/baseline-run-1.fif" && same=yes
    rm -f "$data"/baseline-run-*.fif
    echo "${times[@]}" | awk -v p="$picture.bmp" -v same="$same" '{
      b = $1 < $4 ? $1 : $4; t = $2 < $3 ? $2 : $3
      printf "| %s | %.2f | %.2f | %.2fx | %s |\n", p, b, t, b / t, same }'
  done
fi
echo
echo "Budget: twice the three planes plus the largest the domain cache grew to; baseline: the"
echo "child process before it loads anything. Exhaustive multiply-adds: the dot products of"
echo "every searched block's eight versions with every domain (what the reference computes);"
echo "ideal AVX2 core: those at two 16-lane multiply-adds per cycle at the clock above."
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
