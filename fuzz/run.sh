#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ and runs one of them.
#
#   fuzz/run.sh TARGET SECONDS [WORKERS] [extra libFuzzer flags...]
#   fuzz/run.sh all SECONDS [WORKERS]      each target in turn
#
# TARGET is bmp_loader, bits, encoder or fif_decoder. New inputs go to
# build-fuzz/corpus/TARGET (seeded from fuzz/corpus/TARGET and, for the readers, the
# conformance files); crashing inputs to build-fuzz/findings/TARGET. Copy a fixed
# crash into fuzz/corpus/TARGET so that CTest replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh TARGET|all SECONDS [WORKERS] [libFuzzer flags...]}
seconds=${2:?usage: fuzz/run.sh TARGET|all SECONDS [WORKERS] [libFuzzer flags...]}
workers=${3:-1}
shift $(($# < 3 ? $# : 3))

build=$PWD/build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DFIF_FUZZ=ON -DFIF_SANITIZE=ON -DFIF_BUILD_TESTS=OFF >/dev/null
targets=(bmp_loader bits encoder)
[ -f fuzz/fuzz_fif_decoder.cpp ] && targets+=(fif_decoder)
if [ "$target" = all ]; then
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
  for t in "${targets[@]}"; do bash "$0" "$t" "$seconds" "$workers" "$@"; done
  exit 0
fi
cmake --build "$build" -j "$(nproc)" --target "fuzz_$target" >/dev/null

seeds=("$PWD/fuzz/corpus/$target")
case $target in
  bmp_loader | fif_decoder) seeds+=("$PWD/testdata/conformance") ;;
esac
corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
log=$build/fuzz-$target.log
echo "fuzz_$target: $seconds s on $workers worker(s), log in $log"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=8192
  -artifact_prefix="$findings/" -print_final_stats=1)
status=0
jobs=$build/jobs/$target
rm -rf "$jobs"
mkdir -p "$jobs"
if ((workers > 1)); then
  # Every job runs for the whole time; the jobs share new inputs through the corpus.
  # libFuzzer writes each job's log as fuzz-N.log in the working folder.
  (cd "$jobs" && "$build/fuzz/fuzz_$target" "${args[@]}" -jobs="$workers" -workers="$workers" \
    "$@" "$corpus" "${seeds[@]}") >"$log" 2>&1 || status=$?
  logs=("$jobs"/fuzz-[0-9]*.log)
else
  "$build/fuzz/fuzz_$target" "${args[@]}" "$@" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  logs=("$log")
fi
runs=$(cat "${logs[@]}" | awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}')
echo "fuzz_$target: $runs executions, $(ls "$corpus" | wc -l) new inputs kept in $corpus"
echo "$(date -u +%FT%TZ) $target $seconds s x $workers: $runs" >>"$build/executions.txt"
if ((status != 0)) || compgen -G "$findings/*" >/dev/null; then
  echo "fuzz_$target found a fault; inputs in $findings:" >&2
  ls "$findings" >&2
  cat "${logs[@]}" | grep -B2 -A12 "ERROR:\|property failed\|runtime error" | head -60 >&2 || true
  exit 1
fi
