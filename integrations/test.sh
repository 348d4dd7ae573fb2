#!/usr/bin/env bash
# Installs the build in $1 (default build/) into a private prefix and checks the
# desktop integrations there, with private XDG folders and the prefix's own plugin
# paths and loader cache, never the system's registrations:
#  - the MIME type: by name and by content (gio, xdg-mime), and file(1) with the rule;
#  - the Qt image plugin: QImageReader gives fiftool decode's pixels for every
#    conformance file, and refuses malformed files with a reader error;
#  - the gdk-pixbuf loader: from the file, byte by byte and in random chunks, the same
#    pixels; malformed files give a GError;
#  - the thumbnailer entry: a PNG of the requested size from a photo-sized picture.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fiftool=$build/apps/fiftool/fiftool

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

unset DESTDIR
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }

find_one() {
  local found
  found=$(find "$prefix" -path "*$1" | head -1)
  [ -n "$found" ] || fail "not installed: $1"
  echo "$found"
}
find_one share/mime/packages/fif.xml >/dev/null
find_one share/applications/vellisk.desktop >/dev/null
magic=$(find_one share/misc/magic.d/fif.magic)
thumbnailer=$(find_one share/thumbnailers/fif.thumbnailer)
qt_plugin=$(find_one qt6/plugins/imageformats/libqfif.so)
loader=$(find_one gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-fif.so)
cache=$(dirname "$(dirname "$loader")")/loaders.cache
[ -s "$prefix/share/mime/mime.cache" ] || fail "the install did not build the prefix's MIME database"
# A sanitizer build's loader needs its runtimes loaded first in the system's programs,
# gdk-pixbuf-query-loaders (which the install ran without them) and the thumbnailer.
preload=$(ldd "$loader" | awk '/lib(asan|ubsan)\.so/ { print $3 }' | paste -sd: -)
if [ -n "$preload" ]; then
  LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0 \
    "$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)" "$loader" >"$cache"
fi
grep -q 'image/x-fif' "$cache" || fail "the install did not list the loader in $cache"

home=$work/home
mkdir -p "$home"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config
export XDG_CACHE_HOME=$home/.cache XDG_DATA_DIRS=$prefix/share:/usr/share
export GDK_PIXBUF_MODULE_FILE=$cache
export QT_PLUGIN_PATH=$(dirname "$(dirname "$qt_plugin")")
export XDG_CURRENT_DESKTOP=GNOME # xdg-mime asks gio, which reads the XDG folders
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GIO_USE_VFS
export LC_ALL=C.UTF-8
export LSAN_OPTIONS=suppressions=$PWD/integrations/lsan.supp:print_suppressions=0

# Pictures: every conformance file, one under another name, and refused ones.
pictures=$work/pictures
mkdir -p "$pictures"
cp testdata/conformance/case*.fif "$pictures/"
cp testdata/conformance/case01.fif "$pictures/named-otherwise.data"
python3 - "$pictures" <<'PY'
import struct, sys
folder = sys.argv[1]
def header(version=1, width=4, height=4, side=4, step=1, n=2):
    return b"zq" + struct.pack("<HHHHHBI", version, width, height, side, 1, step, n)
refused = {
    "version2.fif": header(version=2) + b"\x80\x00",   # a version the decoder refuses
    "range3.fif": header(side=3) + b"\x80\x00",        # R not a power of two
    "code3.fif": header() + b"\xfc\x00",               # records the decoder refuses
    "short.fif": b"zq\x01",                            # shorter than the header
}
for name, data in refused.items():
    with open("%s/%s" % (folder, name), "wb") as f:
        f.write(data)
with open(folder + "/old-version.data", "wb") as f:        # magic, but a refused version
    f.write(header(version=2) + b"\x80\x00")
PY

# The MIME type, by name and by content.
content_type() {
  gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
for f in case01.fif named-otherwise.data; do
  got=$(content_type "$pictures/$f")
  [ "$got" = image/x-fif ] || fail "gio: $f is '$got', not image/x-fif"
  got=$(xdg-mime query filetype "$pictures/$f")
  [ "$got" = image/x-fif ] || fail "xdg-mime: $f is '$got', not image/x-fif"
done
got=$(content_type "$pictures/old-version.data")
[ "$got" != image/x-fif ] || fail "gio: a refused version is taken for image/x-fif"
qt_check=$build/integrations/qt-imageformat/qt_reader_check
pixbuf_check=$build/integrations/gdk-pixbuf/pixbuf_check
got=$("$qt_check" mime "$pictures/named-otherwise.data")
[ "$got" = "$(printf 'image/x-fif\tФрактальное изображение FIF')" ] ||
  fail "Qt's MIME database: '$got'"
echo "ok: MIME type image/x-fif by name and by content (gio, xdg-mime, Qt), comment in Russian"

got=$(file -b -m "$magic" "$pictures/named-otherwise.data")
[ "$got" = "FIF fractal image, 64x48, range 16" ] || fail "file -m: '$got'"
got=$(file -b --mime-type -m "$magic" "$pictures/case01.fif")
[ "$got" = image/x-fif ] || fail "file --mime-type -m: '$got'"
got=$(file -b -m "$magic" "$pictures/old-version.data")
[ "$got" = data ] || fail "file -m takes a refused version for a picture: '$got'"
echo "ok: file -m with the installed rule"

# The two image plugins against fiftool decode.
"$qt_check" formats || fail "the Qt plugin is not found"
count=0
for f in "$pictures"/case*.fif; do
  want=$work/$(basename "$f" .fif).png
  "$fiftool" decode "$f" "$want" >/dev/null
  "$qt_check" same "$f" "$want" || fail "Qt plugin: $f"
  "$pixbuf_check" same "$f" "$want" || fail "gdk-pixbuf loader: $f"
  count=$((count + 1))
done
"$qt_check" same "$pictures/named-otherwise.data" "$work/case01.png" ||
  fail "Qt plugin: a .fif file named otherwise"
for f in version2.fif range3.fif code3.fif short.fif; do
  "$qt_check" refuse "$pictures/$f" || fail "Qt plugin: $f"
  said=$("$pixbuf_check" refuse "$pictures/$f") || fail "gdk-pixbuf loader: $f"
  echo "$said"
  # Files the MIME type takes for ours must be refused by the loader itself.
  case $f in range3.fif | code3.fif)
    [ "$(grep -c 'FIF picture: ' <<<"$said")" = 2 ] || fail "gdk-pixbuf: $f not refused by the loader"
    ;;
  esac
done
echo "ok: Qt plugin and gdk-pixbuf loader give fiftool's pixels for $count files, refuse 4"

# The thumbnailer, as a file manager runs it: the entry's command with a size, the
# input's URI and the output.
photo=$work/photo.fif
python3 - "$photo" <<'PY'
import struct, sys
width, height, side = 3000, 2000, 8
bits = []
for plane in range(3):
    for x in range(0, width, side):
        for y in range(0, height, side):
            v = (x * (plane + 1) // 12 + y // (8 + 4 * plane)) % 256
            bits += [1, 0] + [(v >> (7 - b)) & 1 for b in range(8)]
bits += [0] * (-len(bits) % 16)
stream = bytearray()
for w in range(0, len(bits), 16):
    stream += struct.pack("<H", int("".join(map(str, bits[w:w + 16])), 2))
header = b"zq" + struct.pack("<HHHHHBI", 1, width, height, side, 1, 1, len(stream))
with open(sys.argv[1], "wb") as f:
    f.write(header + stream)
PY
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
grep -qx 'MimeType=image/x-fif;' "$thumbnailer" || fail "the thumbnailer entry's MIME type"
for size in 128 256; do
  out=$work/thumb-$size.png
  command=${exec_line//%s/$size}
  command=${command//%u/file://$photo}
  command=${command//%o/$out}
  # shellcheck disable=SC2086
  LD_PRELOAD=$preload ASAN_OPTIONS=${preload:+detect_leaks=0} $command ||
    fail "the thumbnailer: $command"
  python3 - "$out" "$size" <<'PY' || fail "the thumbnail of size $size"
import struct, sys
with open(sys.argv[1], "rb") as f:
    data = f.read(32)
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", data[16:24])
size = int(sys.argv[2])
assert max(width, height) == size, "%dx%d for size %d" % (width, height, size)
assert abs(width / height - 1.5) < 0.02, "%dx%d: the aspect is not kept" % (width, height)
PY
done
echo "ok: the thumbnailer makes PNG thumbnails of 128 and 256 from a 3000x2000 picture"
echo "desktop integrations: ok"
