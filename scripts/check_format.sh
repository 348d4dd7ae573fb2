#!/usr/bin/env bash
# The format check: every tracked C and C++ file as clang-format-14 lays it out with the
# repository's .clang-format. Pinned to one version, since versions lay out differently;
# scripts/setup.sh installs it. Lists each file that differs and exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror
