# Quarnel.exe against the Linux Quarnel; sourced by run.sh.
#
# Each case runs both programs with the same arguments in two fresh folders
# (linux/ and windows/ under build-windows/wine-tests/quarnel/CASE/); absolute paths
# are handed to Quarnel.exe as Z:\ paths. Compared: every file left in the folder
# (so also no stray temporary file), standard output with the Windows line ends
# turned back and the elapsed-time line left out, the exit code, and the messages:
# the Linux side prints "caption: text" on standard error where Quarnel.exe shows a
# message box, which is read with the probe and answered with OK.

echo "== Quarnel.exe against Quarnel"
qroot=$out/quarnel
fixtures=$qroot/fixtures
conformance=$repo/testdata/conformance
mkdir -p "$fixtures"

# poke FILE OFFSET BYTE...: overwrites bytes in place.
poke() {
  local file=$1 offset=$2 b
  shift 2
  for b in "$@"; do
    printf "\\x$b" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
    offset=$((offset + 1))
  done
}

make_fixtures() {
  local src=$conformance/mix7x9.bmp
  cp "$src" "$fixtures/palette8.bmp" && poke "$fixtures/palette8.bmp" 28 08
  cp "$src" "$fixtures/rle.bmp" && poke "$fixtures/rle.bmp" 30 01
  head -c $(($(stat -c %s "$src") - 20)) "$src" >"$fixtures/short-pixels.bmp"
  head -c 40 "$src" >"$fixtures/short-header.bmp"
  printf 'B' >"$fixtures/one-byte.bmp"
  printf 'BX%.0s' $(seq 30) >"$fixtures/not-bmp.bmp"
  mkdir -p "$fixtures/folder.bmp"
  # A photograph crop whose width is not a multiple of 4 (rows carry padding).
  convert "$repo/testdata/astronaut256.bmp" -crop 99x75+80+60 +repage -type TrueColor \
    "BMP3:$fixtures/crop99x75.bmp"
  # A Cyrillic file name: Quarnel.exe gets it in the ANSI code page (1251).
  cp "$conformance/mix64x48.bmp" "$fixtures/снимок.bmp"
}

# The console text that compares: no elapsed-time line.
console_text() { sed -e '/^Compress time:  [0-9]*\.[0-9]* s$/d' "$1"; }
# Windows text mode writes \n as \r\n; this turns it back.
unix_lines() { sed -e 's/\r$//' "$1"; }

# run_windows DIR ARGS...: Quarnel.exe in DIR; answers its message boxes, keeping their
# texts in DIR/boxes as "caption: text" lines.
run_windows() {
  local dir=$1 id
  shift
  : >"$dir/boxes"
  (cd "$dir" && exec wine "$win_quarnel" "$@" >stdout 2>stderr) &
  local pid=$! end=$((SECONDS + 300))
  while kill -0 "$pid" 2>/dev/null; do
    id=$(xdotool search --onlyvisible --name '^Загрузка файла$' 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then
      probe message 'Загрузка файла' >"$dir/box.txt" || true
      sed -n 's/^Static=/Загрузка файла: /p' "$dir/box.txt" >>"$dir/boxes"
      [ -e "$out/quarnel-message.png" ] || { sleep 0.3; screenshot "$out/quarnel-message.png"; }
      press_ok "$dir/box.txt"
      wait_gone '^Загрузка файла$' 10 || true
    fi
    if [ $SECONDS -ge $end ]; then
      kill "$pid" 2>/dev/null || true
      echo timeout >>"$dir/boxes"
    fi
    sleep 0.1
  done
  local rc=0
  wait "$pid" || rc=$?
  echo "$rc" >"$dir/rc"
}

# quarnel_case NAME ARGS...: ARGS go to both programs; an argument that starts with
# "/" is a path and reaches Quarnel.exe as Z:\...; PRESET_OUT (if set) is copied to
# out.fif in both folders first.
quarnel_case() {
  local name=$1 a
  shift
  local dir=$qroot/$name
  rm -rf "$dir"
  mkdir -p "$dir/linux" "$dir/windows"
  if [ -n "${PRESET_OUT:-}" ]; then
    cp "$PRESET_OUT" "$dir/linux/out.fif"
    cp "$PRESET_OUT" "$dir/windows/out.fif"
  fi
  local wargs=()
  for a in "$@"; do
    if [[ $a == /* ]]; then wargs+=("$(winpath "$a")"); else wargs+=("$a"); fi
  done
  local rc=0
  (cd "$dir/linux" && "$lin_quarnel" "$@" >stdout 2>stderr) || rc=$?
  echo "$rc" >"$dir/linux/rc"
  run_windows "$dir/windows" "${wargs[@]}"

  local problems=()
  [ "$(cat "$dir/linux/rc")" == "$(cat "$dir/windows/rc")" ] ||
    problems+=("exit codes $(cat "$dir/linux/rc") and $(cat "$dir/windows/rc")")
  cmp -s <(console_text "$dir/linux/stdout") <(unix_lines "$dir/windows/stdout" | console_text -) ||
    problems+=("console text differs")
  cmp -s "$dir/linux/stderr" <(cat "$dir/windows/boxes"; unix_lines "$dir/windows/stderr") ||
    problems+=("messages differ: [$(cat "$dir/linux/stderr")] and [$(cat "$dir/windows/boxes"
      unix_lines "$dir/windows/stderr")]")
  local files f
  files=$(cd "$dir/linux" && ls -A | grep -Ev '^(stdout|stderr|rc)$' || true)
  [ "$files" == "$(cd "$dir/windows" && ls -A | grep -Ev '^(stdout|stderr|rc|boxes|box\.txt)$' ||
    true)" ] || problems+=("different files left: [$files]")
  for f in $files; do
    if [ -f "$dir/linux/$f" ]; then
      cmp -s "$dir/linux/$f" "$dir/windows/$f" || problems+=("$f differs")
    fi
  done
  if ((${#problems[@]} == 0)); then
    pass "$name (exit $(cat "$dir/linux/rc")${files:+, $files})"
  else
    fail "$name: ${problems[*]}"
  fi
}

make_fixtures

# The conformance cases: also the very bytes of the vectors.
count=0
while read -r input params; do
  case $input in '' | '#'*) continue ;; esac
  count=$((count + 1))
  n=$(printf '%02d' "$count")
  quarnel_case "case$n" "$conformance/$input" out.fif "$params"
  expect_same_file "case$n is the conformance vector" "$conformance/case$n.fif" \
    "$qroot/case$n/windows/out.fif"
done <"$conformance/cases.txt"

photo=$repo/testdata/astronaut256.bmp
quarnel_case photo-8-8 "$photo" out.fif '[8,8,0.005,0]'
quarnel_case crop-1-1 "$fixtures/crop99x75.bmp" out.fif '[1,1,0,1]'
quarnel_case crop-4-3 "$fixtures/crop99x75.bmp" out.fif '[4,3,0.02,1]'
quarnel_case mix-32-4 "$conformance/mix64x48.bmp" out.fif '[32,4,0.002,1]'
quarnel_case mix-8-2-negative "$conformance/mix64x48.bmp" out.fif '[8,2,-0.01,-1]'
quarnel_case mix-no-closing-bracket "$conformance/mix64x48.bmp" out.fif '[16,4,0.05,1'
quarnel_case mix-blank-after-comma "$conformance/mix64x48.bmp" out.fif '[16, 4, 0.05, 1]'
quarnel_case cyrillic-paths "$fixtures/снимок.bmp" сжатый.fif '[16,4,0.001,1]'
# An output name of 249 characters: the temporary file beside it cannot take the usual
# suffix within the 255 characters a name may have and gets a short name instead.
long_name=$(printf 'n%.0s' $(seq 1 245)).fif
quarnel_case long-output-name "$conformance/mix64x48.bmp" "$long_name" '[16,4,0.001,1]'
expect_same_file "the output named with 249 characters is written" "$conformance/case01.fif" \
  "$qroot/long-output-name/windows/$long_name"
PRESET_OUT=$conformance/case02.fif quarnel_case replaces-old-output \
  "$conformance/mix64x48.bmp" out.fif '[16,4,0.001,1]'
expect_same_file "an existing output file is replaced" "$conformance/case01.fif" \
  "$qroot/replaces-old-output/windows/out.fif"

# Rejected arguments.
quarnel_case no-arguments
quarnel_case two-arguments "$photo" out.fif
quarnel_case four-arguments "$photo" out.fif '[16,4,0.05,1]' extra
quarnel_case three-numbers "$photo" out.fif '[16,4,0.05]'
quarnel_case no-opening-bracket "$photo" out.fif '16,4,0.05,1]'
quarnel_case range-not-power-of-two "$photo" out.fif '[12,4,0.05,1]'
quarnel_case step-zero "$photo" out.fif '[16,0,0.05,1]'
quarnel_case range-beyond-16-bits "$photo" out.fif '[65552,4,0.05,1]'
quarnel_case step-beyond-16-bits "$photo" out.fif '[16,65540,0.05,1]'
quarnel_case tolerance-nan "$photo" out.fif '[16,4,nan,1]'

# Bitmaps that are refused or cut short, and outputs that cannot be written; an
# existing out.fif must survive every failure.
PRESET_OUT=$conformance/case01.fif quarnel_case missing-input \
  "$fixtures/missing.bmp" out.fif '[16,4,0.001,1]'
expect_same_file "a missing input leaves out.fif as it was" "$conformance/case01.fif" \
  "$qroot/missing-input/windows/out.fif"
quarnel_case folder-input "$fixtures/folder.bmp" out.fif '[16,4,0.001,1]'
quarnel_case one-byte "$fixtures/one-byte.bmp" out.fif '[16,4,0.001,1]'
quarnel_case not-bmp "$fixtures/not-bmp.bmp" out.fif '[16,4,0.001,1]'
PRESET_OUT=$conformance/case01.fif quarnel_case palette-bitmap \
  "$fixtures/palette8.bmp" out.fif '[2,1,0.01,1]'
expect_same_file "a refused bitmap leaves out.fif as it was" "$conformance/case01.fif" \
  "$qroot/palette-bitmap/windows/out.fif"
quarnel_case rle-bitmap "$fixtures/rle.bmp" out.fif '[2,1,0.01,1]'
quarnel_case short-header "$fixtures/short-header.bmp" out.fif '[2,1,0.01,1]'
quarnel_case short-pixels "$fixtures/short-pixels.bmp" out.fif '[2,1,0.01,1]'
quarnel_case smaller-than-range "$conformance/mix5x6.bmp" out.fif '[16,4,0.001,1]'
quarnel_case missing-output-folder "$conformance/mix7x9.bmp" nofolder/out.fif '[2,1,0.01,1]'
quarnel_case output-is-folder "$conformance/mix7x9.bmp" . '[2,1,0.01,1]'
# The input as its own output: refused before any work, the bitmap kept.
PRESET_OUT=$conformance/mix7x9.bmp quarnel_case output-is-input out.fif out.fif '[2,1,0.01,1]'
expect_same_file "the input given as the output is kept" "$conformance/mix7x9.bmp" \
  "$qroot/output-is-input/windows/out.fif"
# The null device is written to, never replaced (Linux's /dev/null is in its tests).
nul_dir=$qroot/nul-output
rm -rf "$nul_dir"
mkdir -p "$nul_dir"
run_windows "$nul_dir" "$(winpath "$conformance/mix64x48.bmp")" NUL '[16,4,0.001,1]'
expect "NUL as the output (exit code, files left)" "0 []" \
  "$(cat "$nul_dir/rc") [$(cd "$nul_dir" && ls -A | grep -Ev '^(stdout|stderr|rc|boxes)$' || true)]"
