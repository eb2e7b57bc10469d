#!/bin/bash
# The installed window on an X server of its own (Xvfb), started by the given
# command line (the menu entry's): a number typed and Enter, the result box's
# text copied through the clipboard (Tab, Tab, Ctrl+A, Ctrl+C) equals the
# three result lines, and Esc ends the program with status 0. Driven as
# tests/app/end_to_end.sh drives the built program.
#   window_lookup.sh COMMAND
set -u
command=$1
work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/app.log" ] && sed 's/^/  window: /' "$work/app.log"
  [ -s "$work/xvfb.log" ] && sed 's/^/  Xvfb: /' "$work/xvfb.log"
  exit 1
}

source "$(dirname "$0")/../../tests/support/x_session.sh"
start_xvfb

(cd / && exec $command) >"$work/app.log" 2>&1 &
app_pid=$!
window=$(wait_for 20 find_window '^Zorvane-') || fail "the main window did not appear"
xdotool windowfocus --sync "$window"
xdotool type --delay 15 13800138000
xdotool key Return Tab Tab ctrl+a ctrl+c
wait_for 10 clipboard_to "$work/copied" || fail "nothing on the clipboard"
printf '您查询的电话号码为：13800138000\r\n   该号码的供应商为：中国移动\r\n   该号码的归属地为：北京\r\n' \
  >"$work/expected"
if ! cmp -s "$work/copied" "$work/expected"; then
  od -c "$work/copied" | head -20
  fail "the result box does not hold the three result lines"
fi
xdotool key Escape
wait_for 10 app_ended || fail "the program did not end after Esc"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit status $status after Esc, expected 0"
echo "ok: $command shows the three lines after a lookup; Esc ends it with status 0"
