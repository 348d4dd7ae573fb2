#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and encodes the sample photograph.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo
bash scripts/build.sh build
mkdir -p out
params=${1:-[16,4,0.001,1]}
./build/apps/quarnel/Quarnel testdata/astronaut256.bmp out/astronaut256.fif "$params"
./build/apps/fiftool/fiftool decode out/astronaut256.fif out/astronaut256.png
echo
echo "Encoded testdata/astronaut256.bmp with $params"
echo "  -> out/astronaut256.fif ($(stat -c %s out/astronaut256.fif) bytes, from $(stat -c %s testdata/astronaut256.bmp))"
echo "Decoded it again -> out/astronaut256.png"
./build/apps/fiftool/fiftool compare testdata/astronaut256.bmp out/astronaut256.png | sed 's/^/  /'
