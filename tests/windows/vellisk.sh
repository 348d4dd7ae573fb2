# Vellisk.exe in a real window; sourced by run.sh.
#
# The viewer runs maximized under openbox. Every file is opened the way a user opens
# it: a click on "Файл", the item "Открыть", the path typed into the open dialog,
# Return. After each step the whole client area is compared with what it must show:
# the Linux `fiftool decode` picture at the top-left, white everywhere else, pixel for
# pixel. The client rectangle comes from the window itself (probe), the texts of the
# window, menu, string table and message boxes too, as Unicode.

echo "== Vellisk.exe"
vroot=$out/vellisk
files=$WINEPREFIX/drive_c/fif   # C:\fif\ for the viewer
rm -rf "$vroot" "$files"
mkdir -p "$vroot" "$files"
conformance=$repo/testdata/conformance

# --- the files to open, and the pictures they must give ---------------------------
"$lin_quarnel" "$repo/testdata/astronaut256.bmp" "$files/photo.fif" '[8,8,0.005,0]' >/dev/null
convert "$repo/testdata/astronaut256.bmp" -crop 99x75+80+60 +repage -type TrueColor \
  "BMP3:$vroot/crop99x75.bmp"
"$lin_quarnel" "$vroot/crop99x75.bmp" "$files/crop.fif" '[1,1,0,1]' >/dev/null
# Larger than the client area: cut off at the right and bottom edges, never scaled.
convert -size 1400x1100 tile:"$repo/testdata/astronaut256.bmp" -type TrueColor "BMP3:$vroot/big.bmp"
"$lin_quarnel" "$vroot/big.bmp" "$files/big.fif" '[16,16,0.02,0]' >/dev/null
for n in 05 12 13 14; do cp "$conformance/case$n.fif" "$files/case$n.fif"; done
cp "$conformance/case01.fif" "$files/снимок.fif"
cp "$conformance/case01.fif" "$files/magic.fif" && printf 'Z' |
  dd of="$files/magic.fif" bs=1 seek=0 conv=notrunc status=none
cp "$conformance/case01.fif" "$files/version.fif" && printf '\x02\x00' |
  dd of="$files/version.fif" bs=1 seek=2 conv=notrunc status=none
for f in "$files"/*.fif; do
  name=$(basename "$f" .fif)
  "$lin_fiftool" decode "$f" "$vroot/$name.bmp" >/dev/null 2>&1 || true
done

# --- the window ---------------------------------------------------------------------
(cd "$vroot" && exec wine "$win_vellisk" >vellisk.log 2>&1) &
vellisk_pid=$!
main_title='^Фрактальное сжатие графики\.$'
main_id=$(wait_window "$main_title" 60 || true)
if [ -z "$main_id" ]; then
  fail "the main window did not appear"
  return 0
fi
# Maximizing and the first paint may trail the mapping a little.
for _ in $(seq 50); do
  probe window >"$vroot/window.txt" && grep -q '^zoomed=1$' "$vroot/window.txt" && break
  sleep 0.1
done
read -r cx cy cw ch < <(sed -n 's/^client=//p' "$vroot/window.txt")
echo "  (client area at $cx,$cy, $cw x $ch)"
field() { sed -n "s/^$1=//p" "$2"; }
expect "window class" Vellisk "$(field class "$vroot/window.txt")"
expect "window title" "Фрактальное сжатие графики." "$(field title "$vroot/window.txt")"
style=$(field style "$vroot/window.txt")
# WS_OVERLAPPEDWINDOW 0x00cf0000 with WS_HSCROLL 0x00100000 and WS_VSCROLL 0x00200000.
expect "window style has WS_OVERLAPPEDWINDOW, WS_HSCROLL, WS_VSCROLL" 0xff0000 \
  "$(printf '0x%x' $((style & 0xff0000)))"
expect "window shown maximized" 1 "$(field zoomed "$vroot/window.txt")"
expect "class style CS_HREDRAW | CS_VREDRAW" 0x3 "$(field classstyle "$vroot/window.txt")"
expect "window has the class menu" 1 "$(field menu "$vroot/window.txt")"

probe resources "$(winpath "$win_vellisk")" >"$vroot/resources.txt" || true
expect "resources in language 1049" 1049 "$(field language "$vroot/resources.txt")"
expect "menu resource 101" 1 "$(field menu101 "$vroot/resources.txt")"
expect "string 57601 (trailing blank)" "Открыть файл " "$(field string57601 "$vroot/resources.txt")"
expect "menu items" "1 &Файл 1 &Открыть 101" "$(for k in count 0.text 0.count 0.0.text 0.0.id; do
  field "menu\\.${k//./\\.}" "$vroot/resources.txt"; done | tr '\n' ' ' | sed 's/ $//')"

# --- helpers ------------------------------------------------------------------------
# The client area must be white with PICTURE (a BMP, or none) at its top-left.
client_matches() {
  local picture=$1 shot=$2 diff=$3
  convert "$shot" -crop "${cw}x${ch}+${cx}+${cy}" +repage "$vroot/client.png"
  if [ -n "$picture" ]; then
    convert -size "${cw}x${ch}" xc:white "$picture" -geometry +0+0 -composite "$vroot/want.png"
  else
    convert -size "${cw}x${ch}" xc:white "$vroot/want.png"
  fi
  local differing
  differing=$(compare -metric AE "$vroot/client.png" "$vroot/want.png" "$diff" 2>&1 || true)
  echo "$differing" >"$diff.count"
  [ "$differing" == 0 ]
}

# expect_client NAME PICTURE: waits (up to 20 s) until the client area shows PICTURE,
# keeping the screenshot as vellisk-NAME.png.
expect_client() {
  local name=$1 picture=$2 shot=$out/vellisk-$1.png end=$((SECONDS + 20))
  xdotool mousemove 1279 1023
  while :; do
    screenshot "$shot"
    if client_matches "$picture" "$shot" "$vroot/$name-diff.png"; then
      pass "$name: client area shows ${picture:+$(basename "$picture") at the top-left, }white${picture:+ around}"
      return 0
    fi
    [ $SECONDS -lt $end ] || break
    sleep 0.3
  done
  fail "$name: $(cat "$vroot/$name-diff.png.count") pixels differ (see vellisk/$name-diff.png)"
}

dialog_title='Открыть графический файл.'
# dialog_click WHAT: a real click on the open dialog's file name field (edit) or its
# Cancel button (cancel), at the place the dialog itself reports.
dialog_click() {
  local x= y= end=$((SECONDS + 10))
  while [ -z "$x" ]; do
    read -r x y < <(probe dialog "$dialog_title" | sed -n "s/^$1centre=//p" | head -n1) || true
    [ -n "$x" ] || { [ $SECONDS -lt $end ] || return 1; sleep 0.1; }
  done
  xdotool mousemove "$x" "$y" click 1
}

menu_shot=
dialog_shot=
# choose_file NAME TEXT KEY: menu, dialog, TEXT typed, then KEY (Return or Escape).
choose_file() {
  local name=$1 text=$2 key=$3
  xdotool mousemove $((cx + 15)) $((cy - 9)) click 1
  local end=$((SECONDS + 10))
  until probe popup; do
    [ $SECONDS -lt $end ] || { fail "$name: the menu did not open"; return 1; }
    sleep 0.1
  done
  if [ -z "$menu_shot" ]; then
    sleep 0.3
    menu_shot=$out/vellisk-menu.png
    screenshot "$menu_shot"
  fi
  xdotool key Down Return
  local dialog
  dialog=$(wait_window '^Открыть графический файл\.$' 20 || true)
  [ -n "$dialog" ] || { fail "$name: the open dialog did not appear"; return 1; }
  # Typing goes where the focus is: into the field, clicked like a user would.
  dialog_click edit || { fail "$name: no file name field in the dialog"; return 1; }
  # xdotool types a character that the keyboard map lacks (Cyrillic) through a
  # borrowed key, which a fast typist can outrun: read the field back, retype slower.
  local delay typed=
  for delay in 20 80 200; do
    xdotool key End shift+Home BackSpace
    xdotool type --delay "$delay" "$text"
    typed=$(probe dialog "$dialog_title" | sed -n 's/^edit=//p' | head -n1)
    [ "$typed" == "$text" ] && break
  done
  [ "$typed" == "$text" ] || { fail "$name: typed [$text], the dialog got [$typed]"; return 1; }
  if [ -z "$dialog_shot" ]; then
    sleep 0.3
    dialog_shot=$out/vellisk-dialog.png
    screenshot "$dialog_shot"
  fi
  xdotool key "$key"
  wait_gone '^Открыть графический файл\.$' 20 || { fail "$name: the dialog stayed"; return 1; }
}

# open_picture NAME FILE: opens C:\fif\FILE.fif and expects its decoded picture.
open_picture() {
  choose_file "$1" "C:\\fif\\$2.fif" Return || return 0
  expect_client "$1" "$vroot/$2.bmp"
}

# open_refused NAME FILE TEXT: opening C:\fif\FILE shows the box with TEXT; after OK
# the window is white.
open_refused() {
  local name=$1
  choose_file "$name" "C:\\fif\\$2" Return || return 0
  local box
  box=$(wait_window '^Загрузка файла$' 20 || true)
  if [ -z "$box" ]; then
    fail "$name: no message box"
    return 0
  fi
  probe message 'Загрузка файла' >"$vroot/$name-box.txt" || true
  sleep 0.3 # drawn, for the picture of it
  screenshot "$out/vellisk-$name-box.png"
  expect "$name: message box text" "$3" "$(field Static "$vroot/$name-box.txt")"
  expect "$name: message box has no owner" none "$(field owner "$vroot/$name-box.txt")"
  press_ok "$vroot/$name-box.txt"
  wait_gone '^Загрузка файла$' 10 || fail "$name: the message box stayed"
  expect_client "$name-after" ""
}

# --- the steps ----------------------------------------------------------------------
expect_client start ""
# Only wParam 101 itself is the menu command: the same identifier with a notification
# code in the high word (1, as from an accelerator), or another identifier, is not.
for wparam in 0x10065 102; do
  probe command "$wparam"
  sleep 1
  if xdotool search --onlyvisible --name '^Открыть графический файл\.$' >/dev/null 2>&1; then
    fail "WM_COMMAND $wparam opened the dialog"
    dialog_click cancel || true
  else
    pass "WM_COMMAND $wparam is left to the default handling"
  fi
done
probe command 101
dialog=$(wait_window '^Открыть графический файл\.$' 20 || true)
if [ -n "$dialog" ]; then
  pass "WM_COMMAND 101 opens the dialog"
  dialog_click cancel || true
  wait_gone '^Открыть графический файл\.$' 20 || fail "the dialog stayed after Cancel"
else
  fail "WM_COMMAND 101 did not open the dialog"
fi
open_picture photo photo
open_picture odd-width crop          # 99 pixels wide: rows padded with 3 bytes
# The scroll bars are there but do not scroll: arrows and tracks leave the picture.
for at in "$((cx + cw + 8)) $((cy + ch - 8))" "$((cx + cw + 8)) $((cy + ch / 2))" \
  "$((cx + cw - 8)) $((cy + ch + 8))" "$((cx + cw / 2)) $((cy + ch + 8))"; do
  read -r x y <<<"$at"
  xdotool mousemove "$x" "$y" click 1 click 1
done
sleep 0.5
expect_client scroll-bars "$vroot/crop.bmp"
if choose_file cancel 'C:\fif\case05.fif' Escape; then
  sleep 1 # time for a wrong repaint to show
  expect_client cancel "$vroot/crop.bmp"
fi
open_picture cyrillic-name снимок    # the name reaches the decoder in code page 1251
open_refused magic magic.fif "Формат не поддерживаеться"
open_picture width-6 case13
open_refused version version.fif "Формат не поддерживаеться "
open_picture width-5 case14
open_refused missing missing.fif "Не удалось открыть файл"
# A FIFO is not waited on (no writer will come): refused at once, as a file that
# cannot be opened.
mkfifo "$files/pipe.fif"
open_refused fifo pipe.fif "Не удалось открыть файл"
rm -f "$files/pipe.fif"
open_picture width-48 case05
open_picture width-32 case12
open_picture larger-than-window big

# Closing the window ends the program with exit code 0. Alt+F4 is openbox's close;
# should the key have gone to another window, the close request comes by message.
xdotool windowactivate --sync "$main_id" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
end=$((SECONDS + 10))
while kill -0 "$vellisk_pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
kill -0 "$vellisk_pid" 2>/dev/null && probe close
end=$((SECONDS + 10))
while kill -0 "$vellisk_pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
if kill -0 "$vellisk_pid" 2>/dev/null; then
  fail "Vellisk.exe still runs after its window was closed"
else
  rc=0
  wait "$vellisk_pid" || rc=$?
  expect "Vellisk.exe exit code after closing the window" 0 "$rc"
fi
