#!/usr/bin/env bash
# Every option that fiftool's --help lists is described in its manual page and in the
# README, so that neither falls behind the program.
set -euo pipefail
tool=$1
page=$2
readme=$3
text=$(MANPAGER=cat MANWIDTH=200 man -l "$page" 2>/dev/null || cat "$page")
missing=0
for command in encode decode info compare; do
  for option in $("$tool" "$command" --help | grep -oE -- '--[a-z][-a-z]*' | sort -u); do
    grep -qF -- "$option" <<<"$text" || { echo "fiftool.1 lacks $command $option" >&2; missing=1; }
    grep -qF -- "\`$option" "$readme" || grep -qF -- "$option " "$readme" ||
      { echo "README lacks $command $option" >&2; missing=1; }
  done
done
exit $missing
