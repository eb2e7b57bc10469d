# What the benchmarks that time whole runs share. Sourced, not run.

# measure_round ROUND NAME...: calls the script's own `measure NAME` for each
# name, in order in even rounds and in reverse in odd ones, so that no
# command always runs right after the same other one.
measure_round() {
  local round=$1 j name
  shift
  if ((round % 2)); then
    for ((j = $#; j >= 1; j--)); do measure "${!j}"; done
  else
    for name in "$@"; do measure "$name"; done
  fi
}

# The median of the times in a line (of an even count, the lower middle one).
median() {
  tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}
