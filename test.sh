#!/usr/bin/env bash
# Installs what is missing, builds Zorvane and passes every test.
#
#   ./test.sh              build and run the tests
#   ./test.sh --sanitize   the same with AddressSanitizer, UBSan and LeakSanitizer
#                          (build-asan/); any finding fails the test that made it;
#                          then the tests of many threads under ThreadSanitizer
#                          (build-tsan/)
#   ./test.sh --bench      also run the benchmarks
#   ./test.sh --fuzz [SECONDS]  build the libFuzzer targets (build-fuzz/) and run
#                          each for SECONDS (default 30), see fuzz/run.sh; then the
#                          service's stop tests on that clang build
#   ./test.sh --lint       clang-tidy and cppcheck over the code; see scripts/lint.sh
#   ./test.sh --package    make and check the Debian packages, then install, use and
#                          purge them in a minimal Debian 12; see scripts/package.sh
#   ./test.sh --windows    cross-compile for Windows with mingw-w64 (build-windows/)
#                          and run its tests under Wine (scripts/windows.sh), then
#                          make its zip and installer and test them under Wine
#                          (scripts/package_windows.sh)
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

mode=normal
case "${1:-}" in
  "") ;;
  --sanitize) mode=sanitize ;;
  --bench) mode=bench ;;
  --fuzz)
    install_missing $PACKAGES_BUILD $PACKAGES_FUZZ
    "$ZORVANE_ROOT/fuzz/run.sh" "${2:-30}"
    # The fuzz build is clang's, with AddressSanitizer, which sees an object
    # used after its life has ended inside one function (GCC's sees it only
    # once the function returns): the service's stop runs under it too.
    say "zorvane-serve's stop, built by clang with the sanitizers"
    ZORVANE_PROGRAM_DIR="$ZORVANE_ROOT/build-fuzz/bin" ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
      LSAN_OPTIONS="suppressions=$ZORVANE_ROOT/tests/sanitizer/lsan.supp" PYTHONDONTWRITEBYTECODE=1 \
      timeout 300 /usr/bin/python3 "$ZORVANE_ROOT/tests/serve/test_functional.py" Stopping
    exit 0
    ;;
  --lint)
    # Every source is checked, the comparison benchmark's too: its library
    # comes with the benchmarks' packages.
    install_missing $PACKAGES_BUILD $PACKAGES_TEST $PACKAGES_LINT $PACKAGES_FUZZ $PACKAGES_BENCH
    exec "$ZORVANE_ROOT/scripts/lint.sh"
    ;;
  --package) exec "$ZORVANE_ROOT/scripts/package.sh" --test ;;
  --windows)
    "$ZORVANE_ROOT/scripts/windows.sh" --test
    exec "$ZORVANE_ROOT/scripts/package_windows.sh" --test
    ;;
  -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
  *) say "test.sh: unknown option $1"; exit 2 ;;
esac

install_missing $PACKAGES_BUILD $PACKAGES_TEST
# Before configuring: the comparison benchmark is built only if its library is there.
if [ $mode = bench ]; then install_missing $PACKAGES_BENCH; fi

case $mode in
  normal|bench)
    build="$ZORVANE_ROOT/build"
    configure_and_build "$build" -DZORVANE_BUILD_TESTS=ON -DZORVANE_BUILD_BENCH=ON -DZORVANE_WERROR=ON
    ;;
  sanitize)
    build="$ZORVANE_ROOT/build-asan"
    configure_and_build "$build" -DZORVANE_SANITIZE=ON "${SANITIZER_BUILD_TYPE[@]}" \
      -DZORVANE_BUILD_BENCH=OFF -DZORVANE_WERROR=ON
    # Every finding ends the program that made it with a failure: memory
    # errors (also use after return and across static initialisation),
    # undefined behaviour, and leaks at exit. The leak suppressions name only
    # the system's own libraries, each with its reason.
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
    ASAN_OPTIONS+=":check_initialization_order=1:strict_init_order=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$ZORVANE_ROOT/tests/sanitizer/lsan.supp"
    ;;
esac

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

if [ $mode = sanitize ]; then
  # Lookups from many threads at once, on one handle, with no lock: a data
  # race there is a finding too. Only what those tests need is built.
  tsan="$ZORVANE_ROOT/build-tsan"
  configure_and_build "$tsan" --target threads_tests -DZORVANE_TSAN=ON \
    "${SANITIZER_BUILD_TYPE[@]}" -DZORVANE_BUILD_APP=OFF -DZORVANE_BUILD_BENCH=OFF -DZORVANE_WERROR=ON
  TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$tsan" --output-on-failure -L threads
fi

if [ $mode = bench ]; then
  "$ZORVANE_ROOT/bench/run_all.sh" "$build"
fi
