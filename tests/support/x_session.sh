# Shell helpers of the tests that drive a program on an X server of their
# own: tests/app/end_to_end.sh in the build, and the packages' tests in a
# fresh Debian (scripts/package_test.sh copies this file beside them, in the
# same layout). Sourced; the caller has a scratch folder in $work and a
# function fail that reports and exits.

# Runs the command until it succeeds, for at most SECONDS seconds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Starts Xvfb on a display number it picks itself (written to fd 3) and
# points DISPLAY at it; sets xvfb_pid, which the caller's cleanup kills.
# -noreset: by default the server resets when its last client leaves, and a
# program started during the reset cannot open the display.
start_xvfb() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  # A desktop session's locale is UTF-8. In the C locale Qt puts a title
  # without its Chinese characters in WM_NAME, which is what xdotool
  # matches (window managers show _NET_WM_NAME, which is right either way).
  export LC_ALL=C.UTF-8
}

# Prints the id of a visible window whose name matches; fails when none does.
find_window() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
  [ -n "$id" ] && echo "$id"
}

# True once the program started in the background as app_pid has ended.
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# Writes the clipboard's text to the file; fails while it holds none.
clipboard_to() { xclip -o -selection clipboard >"$1" 2>/dev/null && [ -s "$1" ]; }
