#!/bin/sh
# pip installs the package offline into a fresh virtual environment (Debian's pip and
# setuptools, no index), and the installed package decodes a file.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# From a copy: the build leaves its files beside the sources.
mkdir "$work/src"
cp -r "$here/pyproject.toml" "$here/README.md" "$here/fif" "$work/src/"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-build-isolation --no-index "$work/src" >"$work/log" 2>&1 ||
  { cat "$work/log"; exit 1; }
cd "$work"
"$work/venv/bin/python" -c '
import sys, fif, fif.pillow
assert fif.__file__.startswith(sys.prefix), fif.__file__
a = fif.decode(sys.argv[1])
assert a.shape == (48, 64, 3), a.shape
print("pip install: ok", fif.version())
' "$1"
