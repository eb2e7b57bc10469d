#!/usr/bin/env bash
# Times whole runs of the Windows build's zorvane-lookup.exe --batch under
# Wine on 10,000,000 numbers, file to file, against a copy of its output made
# under Wine (Wine's own cmd: cmd /c copy /b SRC DST) to a file on the same
# file system: what a Windows program pays to write those bytes there with the
# system's own copy, under this Wine.
# The Linux build's batch against cat of the same bytes is timed beside it, so
# that the two ratios show what Wine costs. Reported only, no goal; the script
# fails when a run fails or an output is not the Linux build's, byte for byte.
#
# The input comes from bench_batch_input (Linux build), as in batch.sh: 90% of
# the numbers in known blocks, fixed seed. Each build reads its own database
# (bin/Source/Mobile_DB.dat). Each figure is the median of RUNS whole runs,
# every run one hyperfine call after one untimed run of the same command, the
# four commands interleaved and in reverse order every other round; all of
# them write the same output file. Wine's start-up is part of every timed run
# (a user pays it), its server is not: one server for the whole script, made
# persistent and warmed up first, as it is in a session that already ran a
# Windows program. Wine runs in the build's own prefix (WINDOWS_BUILD_DIR/wine,
# made by scripts/windows.sh), with the environment scripts/windows.sh gives it;
# its server is stopped at the end, which also ends any other Wine program of
# that prefix.
#
#   bench/windows_batch.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR] [RUNS]
#                                        (defaults: build-windows, build, 3)
#
# Environment:
#   BENCH_DIR   where the work folder goes (default: TMPDIR, or /tmp); it needs
#               about 2.3 GB and is removed at the end
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/timing.sh"
windows_build=$(realpath "${1:-$root/build-windows}")
linux_build=$(realpath "${2:-$root/build}")
runs=${3:-3}
if ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 1)); then echo "RUNS >= 1" >&2; exit 2; fi

exe=$windows_build/bin/zorvane-lookup.exe
lookup=$linux_build/bin/zorvane-lookup
for file in "$exe" "$windows_build/bin/Source/Mobile_DB.dat" "$lookup" \
  "$linux_build/bin/bench_batch_input"; do
  [[ -f $file ]] || { echo "no $file: build first (scripts/windows.sh, ./test.sh)" >&2; exit 1; }
done
for tool in wine wineserver winepath hyperfine timeout; do
  command -v $tool >/dev/null || { echo "no $tool" >&2; exit 1; }
done

export LC_ALL=C.UTF-8 WINEPREFIX=$windows_build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A missing prefix would be made by the first run, inside the figures.
[[ -f $WINEPREFIX/system.reg ]] || { echo "no Wine prefix in $WINEPREFIX: run scripts/windows.sh" >&2; exit 1; }

parent=${BENCH_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$parent"
work=$(realpath "$(mktemp -d "$parent/zorvane-windows-batch.XXXXXX")")
# The server first: its programs may still hold files of the work folder.
trap 'timeout 60 wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

# Seconds allowed to one hyperfine call (an untimed and a timed run) of a
# command under Wine, and of a Linux one.
wine_bound=300
linux_bound=60

count=10000000
input=$work/numbers.txt
ref=$work/reference.tsv
win=$work/windows.tsv
out=$work/out.tsv
"$linux_build/bin/bench_batch_input" "$root/data/number_blocks.tsv" $count 90 20250201 >"$input"

# The Linux build's output is the reference, and must be whole (a header and a
# record per number).
timeout $linux_bound "$lookup" --batch --quiet --input "$input" >"$ref"
[[ $(wc -l <"$ref") -eq $((count + 1)) ]] || { echo "Linux batch output incomplete" >&2; exit 1; }
out_bytes=$(stat -c %s "$ref")

# The server up and kept up (-p) until the trap ends it; the first program
# under it starts the prefix's own services, so that no timed run waits for
# them.
timeout 60 wineserver -p
wine_path() { timeout 60 winepath -w "$1"; }
win_input=$(wine_path "$input")
win_src=$(wine_path "$win")
win_out=$(wine_path "$out")

# The Windows build's output: the correctness check, and the copy's source.
timeout $wine_bound wine "$exe" --batch --quiet --input "$win_input" >"$win"
cmp "$win" "$ref" || { echo "the Windows build's output differs from the Linux build's" >&2; exit 1; }

# Seconds of one run: time_run BOUND OUTPUT COMMAND...
# OUTPUT is the file the command's standard output goes to, or null.
time_run() {
  local bound=$1 output=$2
  shift 2
  timeout "$bound" hyperfine --style none --shell none --warmup 1 --runs 1 --output "$output" \
    --export-json "$work/run.json" -- "$(printf '%q ' "$@")" >/dev/null ||
    { echo "failed or timed out: $*" >&2; exit 1; }
  sed -n 's/^ *"mean": *\([0-9.e+-]*\),*$/\1/p' "$work/run.json" | head -n 1
}

# Every timed run leaves the output file whole; the copies are checked too, a
# copy that wrote nothing would be fast.
declare -A times
measure() {
  case $1 in
    windows) times[windows]+=" $(time_run $wine_bound "$out" wine "$exe" --batch --quiet --input "$win_input")" ;;
    copy) times[copy]+=" $(time_run $wine_bound null wine cmd /c copy /b "$win_src" "$win_out")" ;;
    linux) times[linux]+=" $(time_run $linux_bound "$out" "$lookup" --batch --quiet --input "$input")" ;;
    cat) times[cat]+=" $(time_run $linux_bound "$out" cat "$ref")" ;;
  esac
  cmp -s "$out" "$ref" || { echo "$1: the output file is not the reference" >&2; exit 1; }
}

for ((i = 0; i < runs; i++)); do measure_round $i windows copy linux cat; done

awk -v n=$count -v bytes="$out_bytes" -v runs="$runs" -v wine="$(wine --version)" \
  -v w="$(median <<<"${times[windows]}")" -v c="$(median <<<"${times[copy]}")" \
  -v l="$(median <<<"${times[linux]}")" -v k="$(median <<<"${times[cat]}")" '
  function row(what, t, count, anchor, at, ratio) {
    printf "%-36s %10s %14s   %-34s %10s %8.2f x\n", what, ms(t),
      count ? sprintf("%.2f M num/s", count / t / 1e6) : sprintf("%.2f GB/s", bytes / t / 1e9),
      anchor, at == "" ? "" : ms(at), ratio
  }
  function ms(t) { return sprintf("%.1f ms", t * 1000) }
  function short(count) { return count % 1e6 ? count / 1e3 "k" : count / 1e6 "M" }
  BEGIN {
    printf "input: %d numbers, 90%% in known blocks; output: %d bytes, the same from both builds\n",
      n, bytes
    printf "%s; medians of %d whole runs\n\n", wine, runs
    printf "%-36s %10s %14s   %-34s %10s %10s\n", "run", "time", "rate", "anchor", "time", "ratio"
    row("Windows batch under Wine, " short(n), w, n, "wine cmd /c copy /b, same bytes", c, w / c)
    row("Linux batch, " short(n), l, n, "cat, same bytes", k, l / k)
    row("wine cmd /c copy /b", c, 0, "cat", k, c / k)
    row("Windows batch under Wine, " short(n), w, n, "Linux batch", l, w / l)
    print "\nratio: the time of the run / the time of its anchor; files on the same file system"
  }'
