#!/usr/bin/env bash
# Each manual page renders with man(1) without warnings, under its own name.
set -euo pipefail
command -v man >/dev/null || { echo "man (man-db) is not installed" >&2; exit 77; }
for page in "$@"; do
  name=$(basename "$page")
  name=${name%.*}
  out=$(MANPAGER=cat MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "$page: $out" >&2; exit 1; }
  text=$(MANPAGER=cat MANWIDTH=80 man -l "$page")
  grep -q "^NAME" <<<"$text" || { echo "$page: no NAME section" >&2; exit 1; }
  grep -q "$name - " <<<"$text" || { echo "$page: no '$name - ' line" >&2; exit 1; }
  grep -q "^EXIT STATUS" <<<"$text" || { echo "$page: no EXIT STATUS" >&2; exit 1; }
done
echo "manual pages ok: $*"
