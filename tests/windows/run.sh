#!/usr/bin/env bash
# The Windows programs, built with mingw-w64 and run under wine:
#   - Quarnel.exe must write the same bytes, print the same console text (line ends
#     aside) and end with the same exit codes as the Linux Quarnel;
#   - Vellisk.exe runs in a real window under Xvfb and openbox, driven with xdotool
#     through its menu and the open dialog, and must paint what the Linux
#     `fiftool decode` writes, pixel for pixel, at the top-left of a white client area.
#
# Usage: tests/windows/run.sh [-b LINUX_BUILD_DIR] [quarnel] [vellisk]
# The Linux build (default build/) provides the reference programs and is built as far
# as they need; without a part named, both parts run. Everything the script writes
# stays in build-windows/: the wine prefix, HOME and XDG folders, and in
# build-windows/wine-tests/ the screenshots, console captures and logs.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
linux_build=$repo/build
parts=()
while (($#)); do
  case $1 in
    -b) linux_build=$(realpath -m "$2"); shift 2 ;;
    quarnel | vellisk) parts+=("$1"); shift ;;
    *) echo "usage: $0 [-b LINUX_BUILD_DIR] [quarnel] [vellisk]" >&2; exit 1 ;;
  esac
done
((${#parts[@]})) || parts=(quarnel vellisk)
has_part() { [[ " ${parts[*]} " == *" $1 "* ]]; }
win_build=$repo/build-windows
out=$win_build/wine-tests
here=$repo/tests/windows

# --- build -------------------------------------------------------------------------
cmake -S . -B "$win_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$win_build" -j "$(nproc)"
[ -f "$linux_build/CMakeCache.txt" ] ||
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
reference_targets=()
has_part quarnel && reference_targets+=(Quarnel)
has_part vellisk && reference_targets+=(Quarnel fiftool)
cmake --build "$linux_build" -j "$(nproc)" --target "${reference_targets[@]}"

win_quarnel=$win_build/apps/quarnel/Quarnel.exe
win_vellisk=$win_build/apps/vellisk/win32/Vellisk.exe
lin_quarnel=$linux_build/apps/quarnel/Quarnel
lin_fiftool=$linux_build/apps/fiftool/fiftool
rm -rf "$out"
mkdir -p "$out"
x86_64-w64-mingw32-g++ -std=c++20 -O1 -municode -static "$here/probe.cpp" -o "$out/probe.exe" \
  -luser32 -lgdi32

# --- reporting ---------------------------------------------------------------------
failures=0
checks=0
pass() { checks=$((checks + 1)); echo "  ok   $1"; }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); echo "  FAIL $1"; }
# expect NAME WANT GOT
expect() {
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: want [$2], got [$3]"; fi
}
# expect_same_file NAME A B: byte-identical files, or both absent
expect_same_file() {
  if [ ! -e "$2" ] && [ ! -e "$3" ]; then pass "$1 (both absent)"
  elif [ -e "$2" ] && [ -e "$3" ] && cmp -s "$2" "$3"; then pass "$1"
  else fail "$1: $2 and $3 differ"; fi
}

# --- static linking ----------------------------------------------------------------
echo "== static linking"
for exe in "$win_quarnel" "$win_vellisk"; do
  [ -f "$exe" ] || { fail "$(basename "$exe") was not built"; continue; }
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' |
    sort | tr '\n' ' ')
  # Only the system's own libraries; no compiler runtime (libstdc++, libgcc, winpthread).
  extra=$(echo "$dlls" | tr ' ' '\n' |
    grep -Ev '^$|^(kernel32|user32|gdi32|comdlg32|msvcrt|advapi32|shell32)\.dll$' || true)
  if [ -z "$extra" ]; then pass "$(basename "$exe") imports only system DLLs: $dlls"
  else fail "$(basename "$exe") needs runtime DLLs: $extra"; fi
done

# --- wine and the X session --------------------------------------------------------
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  echo "the ru_RU.UTF-8 locale is missing (scripts/setup.sh generates it)" >&2
  exit 1
fi
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8   # wine's ANSI code page becomes 1251
export WINEPREFIX=$win_build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="    # no Mono or Gecko installer at the first start
export HOME=$win_build/wine-home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XDG_RUNTIME_DIR=$HOME/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

xvfb_pid=
openbox_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

exec 3>"$out/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$out/display")
openbox --sm-disable >"$out/openbox.log" 2>&1 &
openbox_pid=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.1; done

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== creating the wine prefix"
  wineboot -i >"$out/wineboot.log" 2>&1
  wineserver -w
fi
# One server for all the runs below.
wineserver -p

# winpath PATH: the path as the Windows programs see it (drive Z: is the root).
winpath() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }
# probe ARGS...: the test helper's "key=value" lines, line ends as on Linux.
probe() { wine "$out/probe.exe" "$@" | tr -d '\r'; }
# wait_window NAME_REGEX [SECONDS]: the X window id, once it is mapped.
wait_window() {
  timeout "${2:-30}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1
}
# wait_gone NAME_REGEX [SECONDS]
wait_gone() {
  local end=$((SECONDS + ${2:-30}))
  while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}
# press_ok PROBE_OUTPUT: clicks the OK button of the message box that the probe read.
press_ok() {
  local x y
  read -r x y < <(sed -n 's/^buttoncentre=//p' "$1")
  [ -n "$x" ] && xdotool mousemove "$x" "$y" click 1
}
screenshot() { import -window root "$1"; }

has_part quarnel && source "$here/quarnel.sh"
has_part vellisk && source "$here/vellisk.sh"

echo
if [ "$failures" -eq 0 ]; then
  echo "wine tests: all $checks checks passed (screenshots in ${out#"$repo"/})"
else
  echo "wine tests: $failures of $checks checks FAILED (see ${out#"$repo"/})"
  exit 1
fi
