#!/usr/bin/env bash
# Installs the build in $1 (default build/) into a temporary prefix and builds the C
# example against it twice, with pkg-config and through find_package(fif); both must
# decode a conformance file to the decoder's pixels, and the installed shared library
# must export only fif_* functions.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name fif.pc -path '*pkgconfig*')")/..
libdir=$(realpath "$libdir")
for f in include/fif/fif.h bin/Quarnel bin/fiftool share/bash-completion/completions/fiftool; do
  test -e "$prefix/$f" || { echo "not installed: $f"; exit 1; }
done
# The manual pages, where scdoc built them.
if command -v scdoc >/dev/null; then
  for f in share/man/man1/Quarnel.1 share/man/man1/fiftool.1; do
    test -e "$prefix/$f" || { echo "not installed: $f"; exit 1; }
  done
fi
test -e "$libdir/libfif.a" -a -e "$libdir/libfif.so.1" -a -e "$libdir/cmake/fif/fifConfig.cmake"

bash libfif/exports_test.sh "$libdir/libfif.so.1"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/by_pkgconfig" examples/decode_to_ppm.c \
  $(pkg-config --cflags --libs fif)
# The static library alone, as pkg-config --static gives it.
# shellcheck disable=SC2046
cc -std=c99 -o "$work/by_static" examples/decode_to_ppm.c $(pkg-config --cflags fif) \
  "$libdir/libfif.a" $(pkg-config --libs-only-l --static fif | sed 's/-lfif//')

cmake -S examples/cmake_consumer -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null

in=testdata/conformance/case01.fif
"$build/apps/fiftool/fiftool" decode -q "$in" "$work/expected.bmp"
for program in "$work/by_pkgconfig" "$work/by_static" "$work/consumer/decode_to_ppm"; do
  rm -f "$work/out.ppm"
  LD_LIBRARY_PATH=$libdir "$program" "$in" "$work/out.ppm"
  /usr/bin/python3 tests/install/same_pixels.py "$work/out.ppm" "$work/expected.bmp"
done
# The programs ran with the installed library, not the build tree's.
LD_LIBRARY_PATH=$libdir ldd "$work/by_pkgconfig" | grep -q "$libdir/libfif.so.1"
echo "install test: ok"
