#!/usr/bin/env bash
# Times whole runs of zorvane-lookup --batch on inputs large enough that its
# start-up does not decide the figure, each next to its anchor:
#
#   10,000,000 numbers, file to file   against cat of a file of exactly the
#                                      batch's output size (a copy of one batch
#                                      output) to a file on the same file
#                                      system: the floor of any run that writes
#                                      those bytes
#   the same, to /dev/null             numbers/s, against the rate goal
#   peak memory of the file-to-file run
#   1,000,000 numbers, file to file    numbers/s against Google's libphonenumber
#                                      geocoder (bench_phonenumber) on the same
#                                      input, which is too slow for 10,000,000;
#                                      on fewer numbers the batch's start-up
#                                      would decide the ratio
#
# The inputs come from bench_batch_input: 90% of the numbers in known blocks,
# fixed seed. Each figure is the median of RUNS whole runs. Every run is one
# hyperfine call (the program started without a shell, its output opened by
# hyperfine) after one untimed run of the same command: this machine reclaims
# the page cache and memory of idle programs within seconds. libphonenumber's
# runs last seconds each and get no such run. The runs are interleaved, in the
# reverse order every other round, so that neither side always follows the
# other; the batch and cat write the same output file.
#
#   bench/batch.sh [BUILD_DIR] [RUNS]        (defaults: build, 7)
#
# Environment:
#   BENCH_DIR         where the work folder goes (default: TMPDIR, or /tmp);
#                     it needs about 1.7 GB and is removed at the end
#   PHONENUMBER_RUNS  runs of libphonenumber (default 3)
#   PHONENUMBER_COUNT numbers of the libphonenumber comparison (default 1000000)
#   BATCH_GOALS       check (default): exit 1 when a goal is missed;
#                     report: only report
#   The goals, with their defaults:
#   BATCH_GOAL_FLOOR_RATIO=1.15      file to file: at most this times cat's time
#   BATCH_GOAL_NULL_RATE=60000000    to /dev/null: at least this many numbers/s
#   BATCH_GOAL_MEMORY_MB=64          peak memory below this many MiB
#   BATCH_GOAL_PHONENUMBER_RATIO=100 at least this times libphonenumber's numbers/s
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/timing.sh"
build=$(realpath "${1:-$root/build}")
runs=${2:-7}
phonenumber_runs=${PHONENUMBER_RUNS:-3}
compare_count=${PHONENUMBER_COUNT:-1000000}
goals=${BATCH_GOALS:-check}
goal_floor=${BATCH_GOAL_FLOOR_RATIO:-1.15}
goal_rate=${BATCH_GOAL_NULL_RATE:-60000000}
goal_memory=${BATCH_GOAL_MEMORY_MB:-64}
goal_phone=${BATCH_GOAL_PHONENUMBER_RATIO:-100}
[[ $goals == check || $goals == report ]] || { echo "BATCH_GOALS is check or report" >&2; exit 2; }
((runs >= 1 && phonenumber_runs >= 1 && phonenumber_runs <= runs && compare_count >= 1)) ||
  { echo "RUNS >= 1, 1 <= PHONENUMBER_RUNS <= RUNS, PHONENUMBER_COUNT >= 1" >&2; exit 2; }

bin=$build/bin
lookup=$bin/zorvane-lookup
phonenumber=$bin/bench_phonenumber
for tool in "$lookup" "$bin/bench_batch_input"; do
  [[ -x $tool ]] || { echo "no $tool: build first" >&2; exit 1; }
done
[[ -x $phonenumber ]] || { echo "no $phonenumber: install libphonenumber-dev, rebuild" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "no hyperfine (Debian package hyperfine)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "no /usr/bin/time (Debian package time)" >&2; exit 1; }

parent=${BENCH_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$parent"
work=$(realpath "$(mktemp -d "$parent/zorvane-batch.XXXXXX")")
trap 'rm -rf "$work"' EXIT

count=10000000
input=$work/numbers.txt
compare_input=$work/numbers-compare.txt
ref=$work/reference.tsv
out=$work/out.tsv
table=$root/data/number_blocks.tsv
"$bin/bench_batch_input" "$table" $count 90 20250201 >"$input"
"$bin/bench_batch_input" "$table" "$compare_count" 90 20250201 >"$compare_input"

# The floor's input: one batch output, which must be whole (a header and a
# record per number).
"$lookup" --batch --quiet --input "$input" >"$ref"
[[ $(wc -l <"$ref") -eq $((count + 1)) ]] || { echo "batch output incomplete" >&2; exit 1; }
out_bytes=$(stat -c %s "$ref")

# Seconds of one run: time_run WARMUPS OUTPUT COMMAND...
# OUTPUT is a file in the work folder, or null.
time_run() {
  local warmups=$1 output=$2
  shift 2
  [[ $output == null ]] || output=$work/$output
  hyperfine --style none --shell none --warmup "$warmups" --runs 1 --output "$output" \
    --export-json "$work/run.json" -- "$(printf '%q ' "$@")" >/dev/null
  sed -n 's/^ *"mean": *\([0-9.e+-]*\),*$/\1/p' "$work/run.json" | head -n 1
}

batch=("$lookup" --batch --quiet --input)
declare -A times
measure() {
  case $1 in
    batch) times[batch]+=" $(time_run 1 out.tsv "${batch[@]}" "$input")" ;;
    cat) times[cat]+=" $(time_run 1 out.tsv cat "$ref")" ;;
    null) times[null]+=" $(time_run 1 null "${batch[@]}" "$input")" ;;
    compare) times[compare]+=" $(time_run 1 compare.tsv "${batch[@]}" "$compare_input")" ;;
    phone) times[phone]+=" $(time_run 0 phone.tsv "$phonenumber" "$compare_input")" ;;
  esac
}

for ((i = 0; i < runs; i++)); do
  order=(batch cat null compare)
  if ((i < phonenumber_runs)); then order+=(phone); fi
  measure_round $i "${order[@]}"
done

"$lookup" --batch --quiet --input "$input" >"$out"  # warm, as the timed runs
memory_kb=$(/usr/bin/time -f %M "$lookup" --batch --quiet --input "$input" 2>&1 >"$out" |
  tail -n 1)

# Every output must be whole; the batch gives the same bytes every run.
cmp -s "$out" "$ref" || { echo "batch output differs between runs" >&2; exit 1; }
[[ $(wc -l <"$work/compare.tsv") -eq $((compare_count + 1)) ]] ||
  { echo "batch output incomplete ($compare_count numbers)" >&2; exit 1; }
[[ $(wc -l <"$work/phone.tsv") -eq $compare_count ]] ||
  { echo "libphonenumber output incomplete" >&2; exit 1; }

awk -v n=$count -v sn="$compare_count" -v bytes="$out_bytes" \
  -v runs="$runs" -v pruns="$phonenumber_runs" \
  -v b="$(median <<<"${times[batch]}")" -v c="$(median <<<"${times[cat]}")" \
  -v z="$(median <<<"${times[null]}")" -v s="$(median <<<"${times[compare]}")" \
  -v p="$(median <<<"${times[phone]}")" -v mem="$memory_kb" -v mode="$goals" \
  -v goal_floor="$goal_floor" -v goal_rate="$goal_rate" -v goal_memory="$goal_memory" \
  -v goal_phone="$goal_phone" '
  function row(what, value, rate, anchor, anchor_value, anchor_rate, ratio, goal, met) {
    printf "%-30s %10s %15s   %-29s %10s %15s %9.2f x  %-9s %s\n", what, value, rate, anchor,
      anchor_value, anchor_rate, ratio, goal, met ? "met" : "MISSED"
    if (!met) missed = 1
  }
  function short(count) { return count % 1e6 ? count / 1e3 "k" : count / 1e6 "M" }
  function ms(t) { return sprintf("%.1f ms", t * 1000) }
  function rate(count, t) {
    r = count / t
    return r >= 1e6 ? sprintf("%.2f M num/s", r / 1e6) : sprintf("%.1f k num/s", r / 1e3)
  }
  BEGIN {
    printf "inputs: %d and %d numbers, 90%% in known blocks; batch output of the %d: %d bytes\n",
      n, sn, n, bytes
    printf "medians of %d whole runs (%d of libphonenumber)\n\n", runs, pruns
    printf "%-30s %10s %15s   %-29s %10s %15s %11s  %-9s\n", "figure", "time", "rate", "anchor",
      "time", "rate", "ratio", "goal"
    row("batch " short(n) ", file to file", ms(b), rate(n, b),
      "cat, same bytes, file to file", ms(c), sprintf("%.2f GB/s", bytes / c / 1e9),
      b / c, "<= " goal_floor, b / c <= goal_floor)
    row("batch " short(n) ", to /dev/null", ms(z), rate(n, z),
      "goal", "", rate(goal_rate, 1),
      n / z / goal_rate, ">= 1", n / z >= goal_rate)
    row("peak memory, " short(n) " file to file", sprintf("%.1f MiB", mem / 1024), "",
      "goal", sprintf("%.1f MiB", goal_memory), "",
      mem / 1024 / goal_memory, "< 1", mem < goal_memory * 1024)
    row("batch " short(sn) ", file to file", ms(s), rate(sn, s),
      "libphonenumber, same input", ms(p), rate(sn, p),
      p / s, ">= " goal_phone, p / s >= goal_phone)
    print "\nratio: batch / anchor; of times against cat, of numbers/s against libphonenumber"
    print "and the rate goal, of memory against the memory goal"
    if (missed && mode == "report") print "goals reported only (BATCH_GOALS=report)"
    exit missed && mode == "check"
  }'
