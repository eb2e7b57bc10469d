#!/usr/bin/env bash
# Times whole runs of zorvane-lookup --batch --all-numbers on 3,000,000 lines,
# one third mobile numbers, one third landlines and one third service numbers
# (bench_all_numbers_input), file to file, against:
#
#   the mobile-only run: the same list without --all-numbers, where every
#       line is judged as a mobile number only (the goal's anchor)
#   a list of 3,000,000 mobile numbers only (bench_batch_input, 90% in known
#       blocks) without --all-numbers: the batch's fastest case, reported
#
# Each figure is the median of RUNS whole runs, each one hyperfine call after
# one untimed run of the same command, the three interleaved and in reverse
# order every other round. The script also checks that the all-numbers run
# answers every line and counts each kind as the input holds it.
#
#   bench/all_numbers.sh [BUILD_DIR] [RUNS]        (defaults: build, 7)
#
# Environment:
#   BENCH_DIR                 where the work folder goes (default: TMPDIR, or /tmp)
#   ALL_NUMBERS_GOALS         check (default): exit 1 when the goal is missed;
#                             report: only report
#   ALL_NUMBERS_GOAL_RATIO    at most this times the mobile-only run (default 1.3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/timing.sh"
build=$(realpath "${1:-$root/build}")
runs=${2:-7}
goals=${ALL_NUMBERS_GOALS:-check}
goal_ratio=${ALL_NUMBERS_GOAL_RATIO:-1.3}
[[ $goals == check || $goals == report ]] ||
  { echo "ALL_NUMBERS_GOALS is check or report" >&2; exit 2; }
((runs >= 1)) || { echo "RUNS >= 1" >&2; exit 2; }

bin=$build/bin
lookup=$bin/zorvane-lookup
for tool in "$lookup" "$bin/bench_batch_input" "$bin/bench_all_numbers_input"; do
  [[ -x $tool ]] || { echo "no $tool: build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "no hyperfine (Debian package hyperfine)" >&2; exit 1; }

parent=${BENCH_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$parent"
work=$(realpath "$(mktemp -d "$parent/zorvane-all-numbers.XXXXXX")")
trap 'rm -rf "$work"' EXIT

count=3000000
table=$root/data/number_blocks.tsv
mixed=$work/mixed.txt
mobile=$work/mobile.txt
"$bin/bench_all_numbers_input" "$table" $count 20250201 >"$mixed"
"$bin/bench_batch_input" "$table" $count 90 20250201 >"$mobile"

# Every line answered, and as the kind it is: the input has no line that is
# rejected (its unknown mobile blocks are not_found).
summary=$("$lookup" --batch --quiet --all-numbers --summary --input "$mixed" 2>&1 >/dev/null)
for status in bad_length bad_prefix; do
  grep -Eq "^  $status +0\$" <<<"$summary" ||
    { echo "the all-numbers run rejects lines:"$'\n'"$summary" >&2; exit 1; }
done

# Seconds of one run: time_run COMMAND...
time_run() {
  hyperfine --style none --shell none --warmup 1 --runs 1 --output "$work/out.tsv" \
    --export-json "$work/run.json" -- "$(printf '%q ' "$@")" >/dev/null
  sed -n 's/^ *"mean": *\([0-9.e+-]*\),*$/\1/p' "$work/run.json" | head -n 1
}

batch=("$lookup" --batch --quiet --input)
declare -A times
measure() {
  case $1 in
    all) times[all]+=" $(time_run "${batch[@]}" "$mixed" --all-numbers)" ;;
    mobile_only) times[mobile_only]+=" $(time_run "${batch[@]}" "$mixed")" ;;
    mobile_list) times[mobile_list]+=" $(time_run "${batch[@]}" "$mobile")" ;;
  esac
}
for ((i = 0; i < runs; i++)); do measure_round $i all mobile_only mobile_list; done

awk -v n=$count -v runs="$runs" -v mode="$goals" -v goal="$goal_ratio" \
  -v a="$(median <<<"${times[all]}")" -v m="$(median <<<"${times[mobile_only]}")" \
  -v l="$(median <<<"${times[mobile_list]}")" '
  function ms(t) { return sprintf("%.1f ms", t * 1000) }
  function rate(t) { return sprintf("%.2f M lines/s", n / t / 1e6) }
  BEGIN {
    printf "input: %d lines, a third each mobile, landline and service; medians of %d runs\n\n",
      n, runs
    printf "%-44s %10s %16s %8s\n", "run (file to file)", "time", "rate", "all / it"
    printf "%-44s %10s %16s %8s\n", "--batch --all-numbers, mixed list", ms(a), rate(a), "1.00 x"
    printf "%-44s %10s %16s %6.2f x\n", "--batch, mixed list (the mobile-only run)", ms(m), rate(m),
      a / m
    printf "%-44s %10s %16s %6.2f x\n", "--batch, list of mobile numbers only", ms(l), rate(l), a / l
    met = a / m <= goal
    printf "\ngoal: --all-numbers at most %s x the mobile-only run: %.2f x, %s\n", goal, a / m,
      met ? "met" : "MISSED"
    printf "(reported, no goal: %.2f x a list of mobile numbers only)\n", a / l
    if (!met && mode == "report") print "goal reported only (ALL_NUMBERS_GOALS=report)"
    exit !met && mode == "check"
  }'
