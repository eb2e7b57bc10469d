#!/bin/bash
# Makes docs/window.png: the window after a lookup, on an X server of its own
# with a small window manager (openbox) for the frame.
#   docs/make_screenshot.sh [BUILD_DIR]      (default: build)
# Installs what it uses (Xvfb, openbox, xdotool, x11-utils, ImageMagick).
set -eu
source "$(dirname "$0")/../scripts/common.sh"
install_missing $PACKAGES_SCREENSHOT
build=$(realpath "${1:-build}")
out=$(dirname "$(realpath "$0")")/window.png
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT

# Runs the command until it succeeds, for at most SECONDS seconds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "make_screenshot.sh: gave up waiting for: $*" >&2
      exit 1
    fi
    sleep 0.05
  done
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
find_window() {
  window=$(xdotool search --onlyvisible --name '^Zorvane-' 2>/dev/null | head -n1)
  [ -n "$window" ]
}
framed() { xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
# The result box, at its place in the window's client area.
result_box() { import -window "$window" -crop 268x82+12+35 +repage rgb:- | md5sum; }
result_changed() { [ "$(result_box)" != "$before" ]; }

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
wait_for 10 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
wait_for 10 wm_running
"$build/bin/zorvane" >/dev/null 2>&1 &
pids+=($!)
window=
wait_for 10 find_window
wait_for 10 framed
xdotool windowactivate --sync "$window" type --delay 20 13800138000
before=$(result_box)
xdotool key Return
wait_for 10 result_changed
# The frame: the client area's place less the frame extents.
X=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
Y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
WIDTH=$(xwininfo -id "$window" | awk '/Width:/ {print $2}')
HEIGHT=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | tr -d ',' | awk '{print $3, $4, $5, $6}')
import -window root -crop "$((WIDTH + left + right))x$((HEIGHT + top + bottom))+$((X - left))+$((Y - top))" "$out"
echo "wrote $out (client ${WIDTH}x${HEIGHT}, frame $left,$right,$top,$bottom)"
