#!/bin/bash
# Makes docs/window-windows.png: the Windows build's window after a lookup,
# under Wine on an X server of its own. Wine draws the frame itself in a
# desktop window of its own (explorer /desktop), as Windows would.
#   docs/make_screenshot_windows.sh [WINDOWS_BUILD_DIR]   (default: build-windows)
# Build first (scripts/windows.sh); installs what it uses besides.
set -eu
source "$(dirname "$0")/../scripts/common.sh"
install_missing $PACKAGES_SCREENSHOT $PACKAGES_WINDOWS
build=$(realpath "${1:-build-windows}")
out=$(dirname "$(realpath "$0")")/window-windows.png
[ -f "$build/bin/zorvane.exe" ] || { echo "no $build/bin/zorvane.exe: build first" >&2; exit 1; }
work=$(mktemp -d)
xvfb_pid=
export LC_ALL=C.UTF-8 WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "make_screenshot_windows.sh: $*" >&2
  exit 1
}
source "$(dirname "$0")/../tests/support/x_session.sh"
source "$(dirname "$0")/../scripts/wine_cjk_fonts.sh"

# The desktop is just larger than the window, which is centred on it.
desktop_width=333
desktop_height=189
start_xvfb
wineserver -k 2>/dev/null || true
wine_cjk_fonts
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
left=$(((desktop_width - 293) / 2))
top=$(((desktop_height - 149) / 2))
# A click into the number box (below the caption, inside the frame) gives
# Wine's desktop the X focus; the keys then reach the box.
xdotool mousemove --window "$id" $((left + 3 + 100)) $((top + 22 + 18)) click 1
sleep 0.5
xdotool key --delay 50 1 3 8 0 0 1 3 8 0 0 0 Return
xdotool mousemove --window "$id" 0 0
sleep 1.5
import -window "$id" -crop "293x149+$left+$top" +repage "$out"
echo "wrote $out"
