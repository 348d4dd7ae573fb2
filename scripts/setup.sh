#!/usr/bin/env bash
# Installs the Debian 12 packages of one layer and every layer below it:
#   demo  what building the programs needs (scripts/demo.sh)
#   test  demo + what the tests need (scripts/test.sh)
#   ci    test + web + the Windows programs under wine, fuzzing, the format check (.ci/run)
#   web   demo + the web viewer's compiler and browser (web/build.sh, web/test/run.sh)
# Usage: bash scripts/setup.sh [--dry-run] demo|test|ci|web   (no layer: ci, everything)
# --dry-run prints the layer's packages, one a line, installed or not, and installs
# nothing. Runs as root or through sudo.
#
# To add a package, put it in the array of the lowest layer that needs it, in the
# group it belongs to (or a new group with a comment saying who needs it).
set -euo pipefail

demo_packages=(
  # Compiler and build tools.
  build-essential cmake ninja-build pkg-config
  # Picture files fiftool reads and writes.
  libpng-dev libjpeg-dev
  # The manual pages, built with the programs from their scdoc sources.
  scdoc
  # Vellisk, the viewer (Qt 6 Widgets), and Qt's own texts in Russian for its dialogs.
  qt6-base-dev qt6-translations-l10n
  # The demo's side-by-side picture (standard library only).
  python3
)

test_packages=(
  # The unit tests.
  libgtest-dev
  # Vellisk's window test: an X server, a window manager, input and screenshot tools,
  # a font for the menus.
  xvfb openbox xdotool x11-utils imagemagick fonts-dejavu-core
  # Picture checks in the Python tests; the Python package fif (python/) and its offline
  # pip install into a virtual environment.
  python3-numpy python3-pil python3-pip python3-setuptools python3-wheel python3-venv
  # The output file tests mount a tiny tmpfs in a private namespace (unshare, mount).
  util-linux mount
  # fiftool's tests: JPEG files made and decoded by cjpeg and djpeg, the manual pages
  # rendered by man, the completion file loaded by bash-completion.
  libjpeg-turbo-progs man-db groff-base bash-completion
  # The desktop integrations (integrations/test.sh): the gdk-pixbuf loader's headers and
  # the thumbnailer, the MIME database and what asks it (gio, xdg-mime), file(1).
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin shared-mime-info libglib2.0-bin xdg-utils file
  # The rate-distortion coder's memory benchmark (bench/rd/memory.sh): GNU time's -v.
  time
)

web_packages=(
  # The web viewer: WebAssembly compiler, and the browser its test drives.
  emscripten chromium
)

ci_packages=(
  # The Windows programs and their wine tests (tests/windows/run.sh): the mingw-w64 cross
  # compiler, wine, and the locales package for the Russian locale set up below.
  g++-mingw-w64-x86-64 wine wine64 locales
  # Fuzzing (fuzz/run.sh): clang with libFuzzer and its sanitizer runtimes.
  clang libclang-rt-14-dev
  # The format check.
  clang-format-14
)

usage() {
  echo "usage: bash scripts/setup.sh [--dry-run] demo|test|ci|web" >&2
  exit 2
}

dry_run=0
layer=
for arg in "$@"; do
  case $arg in
  --dry-run) dry_run=1 ;;
  demo | test | ci | web) [ -z "$layer" ] || usage; layer=$arg ;;
  *) usage ;;
  esac
done
layer=${layer:-ci}

packages=("${demo_packages[@]}")
case $layer in
test) packages+=("${test_packages[@]}") ;;
web) packages+=("${web_packages[@]}") ;;
ci) packages+=("${test_packages[@]}" "${web_packages[@]}" "${ci_packages[@]}") ;;
esac

if ((dry_run)); then
  printf '%s\n' "${packages[@]}" | awk '!seen[$0]++'
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 update -q
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
fi

# wine takes its ANSI code page from the locale: ru_RU.UTF-8 makes it 1251, the code
# page of the programs' texts.
if [ "$layer" = ci ] && ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(ru_RU\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'ru_RU.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi
