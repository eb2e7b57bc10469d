#!/usr/bin/env bash
# Every benchmark, one after another, against one build. Each script checks
# its own goals; this one fails when any of them does.
#
#   bench/run_all.sh [BUILD_DIR]      (default: build)
#
# BATCH_GOALS=report makes bench/batch.sh report its goals without failing,
# ALL_NUMBERS_GOALS=report bench/all_numbers.sh;
# PYTHON_GOALS=report and SERVE_GOALS=report do the same for
# bench/python_lookup.py and bench/serve.sh.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
status=0
run() {
  printf '\n== %s\n' "$*"
  "$@" || status=1
}
run "$build/bin/bench_lookup" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run "$build/bin/bench_ado" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run "$build/bin/bench_library" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run "$here/time_db_build.sh" "$build"
run "$here/window_startup.sh" "$build"
run "$here/batch.sh" "$build"
run "$here/all_numbers.sh" "$build"
run "$here/serve.sh" "$build"
if [ -d "$build/python/zorvane" ]; then
  run /usr/bin/python3 "$here/python_lookup.py" "$build"
else
  printf '\n== bench/python_lookup.py: no Python module in %s (pybind11-dev, python3-dev)\n' "$build"
fi
exit $status
