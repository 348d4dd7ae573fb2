#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Runs as root or through sudo.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libpng-dev
)
# The viewer Vellisk (Qt 6) and its window tests: an X server, a window manager,
# input and screenshot tools.
packages+=(
  qt6-base-dev fonts-dejavu-core
  xvfb openbox xdotool x11-utils imagemagick python3
)
# The Windows programs and their wine tests (tests/windows/run.sh): the mingw-w64 cross
# compiler, wine, a virtual X server with a window manager, the tools that drive and
# photograph it, and the locales package for the Russian locale set up below.
packages+=(
  g++-mingw-w64-x86-64 wine wine64
  xvfb openbox xdotool x11-utils imagemagick locales
)
# Fuzzing (fuzz/run.sh): clang with libFuzzer and its sanitizer runtimes; the output
# file tests mount a tiny tmpfs in a private namespace (unshare, mount).
packages+=(clang libclang-rt-14-dev util-linux mount)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 update -q
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
fi
# wine takes its ANSI code page from the locale: ru_RU.UTF-8 makes it 1251, the code
# page of the programs' texts.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  locale_cmd=()
  [ "$(id -u)" -eq 0 ] || locale_cmd=(sudo)
  "${locale_cmd[@]}" sed -i 's/^# *\(ru_RU\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'ru_RU.UTF-8 UTF-8' | "${locale_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${locale_cmd[@]}" locale-gen
fi
