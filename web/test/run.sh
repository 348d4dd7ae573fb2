#!/usr/bin/env bash
# The web viewer's browser test: builds the site (web/build.sh) and fiftool, installs
# puppeteer-core from npm (package-lock.json) and drives the system's Chromium.
#   bash web/test/run.sh [BUILD_DIR]    (fiftool from BUILD_DIR, default build)
# Screenshots and the log go to build-web/test-output/.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}

bash web/build.sh build-web >/dev/null
if ! command -v npm >/dev/null; then  # Debian's node and npm where the machine has no node of its own
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q \
    --no-install-recommends nodejs npm
fi
[ -x "$build/apps/fiftool/fiftool" ] || bash scripts/build.sh "$build" >/dev/null
(cd web/test && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node web/test/viewer_test.mjs build-web/site "$build/apps/fiftool/fiftool" testdata/conformance \
  build-web/test-output
