#!/usr/bin/env bash
# Builds the web viewer into build-web/site/ (index.html, viewer.js, decode_worker.js,
# fif.js, fif.wasm): the decoder behind the C API compiled to WebAssembly with Debian's
# emscripten, which is installed first where missing. Serve the folder with any static file server, e.g.
#   python3 -m http.server -d build-web/site 8000   and open http://localhost:8000/
#   bash web/build.sh [BUILD_DIR]      (default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}

command -v emcmake >/dev/null || bash scripts/setup.sh web
# Debian's emscripten runs its JavaScript tools with the node on PATH, whose packages
# (acorn) Debian keeps in /usr/share/nodejs; a node from elsewhere does not look there.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIF_WEB=ON >/dev/null
cmake --build "$build" --target fif_web
mkdir -p "$build/site"
cp web/index.html web/viewer.js web/decode_worker.js "$build/web/fif.js" "$build/web/fif.wasm" "$build/site/"
echo "web viewer: $build/site"
