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
