#!/bin/bash
# Makes docs/window-windows.png: the Windows build's window after a lookup,
# under Wine on an X server of its own. Wine draws the frame itself in a
# desktop window of its own (explorer /desktop), as Windows would.
#   docs/make_screenshot_windows.sh [WINDOWS_BUILD_DIR [DPI [NUMBER]]]
# WINDOWS_BUILD_DIR: default build-windows. DPI: the screen's dots per inch
# (default 96, 100 %); at another scale the picture is
# docs/window-windows-PERCENT.png and the prefix's setting is put back
# afterwards. NUMBER: the number looked up (default 13800138000).
# Build first (scripts/windows.sh); installs what it uses besides.
set -eu
source "$(dirname "$0")/../scripts/common.sh"
install_missing $PACKAGES_SCREENSHOT $PACKAGES_WINDOWS
build=$(realpath "${1:-build-windows}")
dpi=${2:-96}
number=${3:-13800138000}
out=$(dirname "$(realpath "$0")")/window-windows.png
[ "$dpi" = 96 ] || out=${out%.png}-$((dpi * 100 / 96)).png
[ -f "$build/bin/zorvane.exe" ] || { echo "no $build/bin/zorvane.exe: build first" >&2; exit 1; }
work=$(mktemp -d)
xvfb_pid=
export LC_ALL=C.UTF-8 WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The screen's scale, read by Wine's server when it starts.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w || true
}
trap 'wineserver -k 2>/dev/null || true; [ "$dpi" = 96 ] || set_dpi 96
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
scaled() { echo $(($1 * dpi / 96)); }
fail() {
  echo "make_screenshot_windows.sh: $*" >&2
  exit 1
}
source "$(dirname "$0")/../tests/support/x_session.sh"
source "$(dirname "$0")/../scripts/wine_cjk_fonts.sh"

# The desktop is just larger than the window, which is centred on it.
width=$(scaled 293)
height=$(scaled 149)
desktop_width=$((width + 40))
desktop_height=$((height + 40))
start_xvfb
wineserver -k 2>/dev/null || true
wine_cjk_fonts
set_dpi "$dpi"
(cd "$build/bin" && exec wine explorer "/desktop=Zorvane,${desktop_width}x$desktop_height" \
  zorvane.exe) >/dev/null 2>&1 &
desktop() { xdotool search --onlyvisible --name 'Wine desktop' 2>/dev/null | head -n1; }
# Its window's caption is there once the window is: the first pixels of the
# caption bar are not the desktop's colour any more.
shown() {
  local id
  id=$(desktop) && [ -n "$id" ] && [ "$(import -window "$id" -crop 1x1+60+30 txt:- 2>/dev/null |
    tail -n1 | awk '{print $3}')" != "$background" ]
}
has_desktop() { [ -n "$(desktop)" ]; }
wait_for 30 has_desktop || fail "no Wine desktop"
id=$(desktop)
background=$(import -window "$id" -crop 1x1+2+2 txt:- | tail -n1 | awk '{print $3}')
wait_for 30 shown || fail "the window did not come up"
left=$(((desktop_width - width) / 2))
top=$(((desktop_height - height) / 2))
# A click into the number box (below the caption, inside the frame) gives
# Wine's desktop the X focus; the keys then reach the box.
xdotool mousemove --window "$id" $((left + 3 + $(scaled 100))) $((top + $(scaled 22) + $(scaled 18))) \
  click 1
sleep 0.5
# shellcheck disable=SC2046 # one key a digit
xdotool key --delay 50 $(echo "$number" | sed 's/./& /g') Return
xdotool mousemove --window "$id" 0 0
sleep 1.5
import -window "$id" -crop "${width}x$height+$left+$top" +repage "$out"
echo "wrote $out"
