#!/usr/bin/env bash
# Start-up of the Windows build's window program under Wine: from its start to
# its main window (class WTWindow) shown whole, against the smallest plain
# Win32 program showing the same window (bench/minimal_window_win32.c: the
# same size, controls, Chinese texts, fonts and tooltips; no DLL, no
# database) under the same Wine, in the same run. Goal: at most 1.15 × the
# minimal window's time; reported only, the script fails when a run fails or
# times out, not when the goal is missed.
#
# Both programs are timed the same way, by bench/window_start_win32.c, a
# console program run under the same Wine: it reads QueryPerformanceCounter,
# starts the program (CreateProcessW, in the program's folder), looks every
# millisecond (FindWindowExW by class) for a top-level window of that process
# that is visible and has its last child, the "按钮" button, reads the counter
# again, then closes the window (WM_CLOSE) and waits for the program to end
# (about 2 s a run here, outside the figures: with no window manager, Wine's
# X11 driver waits that long for one to withdraw the closed window). The two
# C files are compiled with mingw-w64 into a scratch folder; both programs draw
# on an Xvfb of their own. Each figure is the median of RUNS runs after one
# untimed run of each program, the two interleaved and in reverse order every
# other round. Wine's start-up of the program is part of every run (a user
# pays it), its server, services and desktop are not: one server for the
# whole script, made persistent and warmed up first, as in a session that
# already ran a Windows program. Wine runs in the build's own prefix
# (WINDOWS_BUILD_DIR/wine, made by scripts/windows.sh), with the environment
# scripts/windows.sh gives it; its server is stopped at the end, which also
# ends any other Wine program of that prefix.
#
#   bench/windows_window_start.sh [WINDOWS_BUILD_DIR] [RUNS]
#                                               (defaults: build-windows, 15)
#
# Environment:
#   ZORVANE_WINDOW_EXE    the program timed against the minimal window
#                         (default: WINDOWS_BUILD_DIR/bin/zorvane.exe); the word
#                         minimal times the minimal window against itself,
#                         which shows the noise of the figures
#   ZORVANE_WINDOW_CLASS  the class of its main window (default: WTWindow)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/timing.sh"
windows_build=$(realpath "${1:-$root/build-windows}")
runs=${2:-15}
if ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 1)); then echo "RUNS >= 1" >&2; exit 2; fi

self_test=0
program=${ZORVANE_WINDOW_EXE:-$windows_build/bin/zorvane.exe}
class=${ZORVANE_WINDOW_CLASS:-WTWindow}
if [[ $program == minimal ]]; then
  self_test=1
  class=MinimalWindow
elif [[ -f $program ]]; then
  program=$(realpath "$program")
else
  echo "no $program: the Windows window program is not built yet." >&2
  echo "ZORVANE_WINDOW_EXE=minimal times the minimal window against itself." >&2
  exit 1
fi
# Both windows' last child, made after all the others.
last_child=按钮
for tool in wine wineserver winepath Xvfb x86_64-w64-mingw32-gcc timeout; do
  command -v $tool >/dev/null || { echo "no $tool (wine, xvfb, gcc-mingw-w64-x86-64)" >&2; exit 1; }
done

export LC_ALL=C.UTF-8 WINEPREFIX=$windows_build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A missing prefix would be made by the first run, inside the figures.
[[ -f $WINEPREFIX/system.reg ]] || { echo "no Wine prefix in $WINEPREFIX: run scripts/windows.sh" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
server=0
# The server first: it ends the programs that draw on the Xvfb.
cleanup() {
  if ((server)); then timeout 60 wineserver -k 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*" >&2; exit 1; }

# -static-libgcc: nothing but the system's DLLs, in either program.
cc=(x86_64-w64-mingw32-gcc -std=c11 -O2 -Wall -Wextra -municode -static-libgcc)
# The window program's own manifest (common controls 6, DPI awareness), as
# the program carries it.
manifest=$windows_build/windows/zorvane.manifest
[[ -f $manifest ]] || fail "no $manifest: build first (scripts/windows.sh)"
printf '1 24 "%s"\n' "$manifest" >"$work/minimal_window.rc"
x86_64-w64-mingw32-windres "$work/minimal_window.rc" -O coff -o "$work/minimal_window.res.o"
"${cc[@]}" -mwindows -o "$work/minimal_window.exe" "$root/bench/minimal_window_win32.c" \
  "$work/minimal_window.res.o" -lcomctl32 -lgdi32 -luser32
"${cc[@]}" -o "$work/window_start.exe" "$root/bench/window_start_win32.c" -lwinmm -luser32
((self_test)) && program=$work/minimal_window.exe

source "$root/tests/support/x_session.sh"
start_xvfb

# Wine's programs keep the descriptors they start with: its services and
# desktop write to a log of their own, not to a pipe the caller reads.
log=$work/wine.log
# The server up and kept up (-p) until the trap ends it; a server already up
# (another program of the prefix) would refuse, and is not ours to stop.
timeout 60 wineserver -p >>"$log" 2>&1 ||
  fail "Wine's server for $WINEPREFIX did not start, or is already running: end its programs (wineserver -k) first"
server=1
# The prefix's services up, so that no timed run waits for them.
timeout 120 wine cmd /c exit >>"$log" 2>&1
wine_path() { timeout 60 winepath -w "$1" 2>>"$log"; }
win_program=$(wine_path "$program")
win_minimal=$(wine_path "$work/minimal_window.exe")

# Milliseconds of one start: start_ms CLASS PROGRAM (a Windows path). The
# timer's own bound is 30 s to the window, 15 s to the end; this one is the
# last resort.
start_ms() {
  timeout 90 wine "$work/window_start.exe" "$1" "$last_child" "$2" 30 >"$work/ms" 2>"$work/error" ||
    fail "$(cat "$work/error")"$'\n'"a run of $2 failed"
  # A warning (the program had to be ended) does not spoil the time.
  [[ -s $work/error ]] && cat "$work/error" >&2
  cat "$work/ms"
}

declare -A times
measure() {
  case $1 in
    program) times[program]+=" $(start_ms "$class" "$win_program")" ;;
    minimal) times[minimal]+=" $(start_ms MinimalWindow "$win_minimal")" ;;
  esac
}

# The untimed runs. The first window starts Wine's desktop (on this display),
# which keeps that run's descriptors: the log's.
timeout 90 wine "$work/window_start.exe" MinimalWindow "$last_child" "$win_minimal" 30 \
  >>"$log" 2>&1 || fail "$(cat "$log")"$'\n'"the first run of the minimal window failed"
start_ms "$class" "$win_program" >/dev/null
# Other work on the machine moves these figures more than most: it is shown.
load_before=$(cut -d' ' -f1 /proc/loadavg)
for ((i = 0; i < runs; i++)); do measure_round $i program minimal; done
load_after=$(cut -d' ' -f1 /proc/loadavg)

name=$(basename "$program")
((self_test)) && name="$name again"
awk -v runs="$runs" -v wine="$(wine --version)" -v name="$name ($class)" \
  -v load="$load_before to $load_after" \
  -v p="$(median <<<"${times[program]}")" -v m="$(median <<<"${times[minimal]}")" \
  -v ps="${times[program]}" -v ms="${times[minimal]}" '
  function range(list, parts, n, i, lo, hi) {
    n = split(list, parts, " ")
    lo = hi = parts[1]
    for (i = 2; i <= n; i++) { if (parts[i] < lo) lo = parts[i]; if (parts[i] > hi) hi = parts[i] }
    return sprintf("%.1f to %.1f ms", lo, hi)
  }
  BEGIN {
    printf "%s; start to the window shown (visible, its last child made), medians of %d runs\n\n",
      wine, runs
    printf "%-40s %10s   %s\n", "program (window class)", "median", "range"
    printf "%-40s %7.1f ms   %s\n", name, p, range(ps)
    printf "%-40s %7.1f ms   %s\n", "minimal_window.exe (MinimalWindow)", m, range(ms)
    printf "\nratio: %.2f x (goal: at most 1.15 x): goal %s\n", p / m, p / m <= 1.15 ? "met" : "missed"
    printf "load average (1 min) over the runs: %s\n", load
  }'
