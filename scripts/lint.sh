#!/usr/bin/env bash
# Static analysis: clang-tidy (the checks of .clang-tidy) and cppcheck over
# our code; any finding fails the run. Run by ./test.sh --lint, which
# installs clang-tidy, cppcheck and clang first.
#
# Checked: every source of app/, base/, core/, os/, platform/, lookup/,
# libzorvane/, dbfile/, tools/, serve/, python/, tests/, bench/ and fuzz/,
# with the flags of its
# build (configured, not built, in build-lint/ and, for the fuzz targets'
# clang build, build-lint/fuzz/).
# Not checked: generated sources (the icon resource), the examples of
# libzorvane/examples/, which the install test builds as a user would, and
# the Windows build's own files (*_win32.cpp, tests/windows/), which have no
# Linux compile command; the Windows build compiles them with warnings as
# errors.
#
# cppcheck 2.10 stops at identifiers outside ASCII, which this code has many
# of (号段, 执行查询), so it reads a copy of the sources in which every
# character outside ASCII is spelled U<hex> (号段 -> U53F7U6BB5): the same
# code, line for line, under other names. Its findings name the real files.
set -euo pipefail
source "$(dirname "$0")/common.sh"

lint="$ZORVANE_ROOT/build-lint"
folders=(app base core os platform lookup libzorvane dbfile tools serve python tests bench fuzz)

# Without precompiled headers: clang-tidy reads each file with its own
# includes only, so a missing one is found here.
cmake -S "$ZORVANE_ROOT" -B "$lint" -G Ninja -DZORVANE_BUILD_TESTS=ON -DZORVANE_BUILD_BENCH=ON -DZORVANE_WERROR=ON \
  -DZORVANE_PCH=OFF >/dev/null
fuzz_flags="-fsanitize=fuzzer-no-link,address,undefined"
CC=clang CXX=clang++ cmake -S "$ZORVANE_ROOT" -B "$lint/fuzz" -G Ninja -DZORVANE_FUZZ=ON -DZORVANE_WERROR=ON -DZORVANE_PCH=OFF \
  -DZORVANE_BUILD_APP=OFF -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=OFF \
  "-DCMAKE_C_FLAGS=$fuzz_flags" "-DCMAKE_CXX_FLAGS=$fuzz_flags" >/dev/null

cd "$ZORVANE_ROOT"
# The examples are a user's programs, built by the tests against an
# installation, not by this build.
mapfile -t sources < <(find "${folders[@]}" -name '*.cpp' -not -path '*/examples/*' \
  -not -name '*_win32.cpp' -not -path 'tests/windows/*' | sort)
fuzz_sources=()
main_sources=()
for f in "${sources[@]}"; do
  case $f in
    fuzz/*) fuzz_sources+=("$f") ;;
    *) main_sources+=("$f") ;;
  esac
done

status=0
say "clang-tidy: ${#sources[@]} files"
tidy() {
  local build=$1
  shift
  printf '%s\n' "$@" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet
}
tidy_status=0
{
  tidy "$lint" "${main_sources[@]}" || tidy_status=1
  tidy "$lint/fuzz" "${fuzz_sources[@]}" || tidy_status=1
} >"$lint/clang-tidy.txt" 2>"$lint/clang-tidy.stderr"
# A header's finding comes once for every file that includes it.
if grep -E 'warning:|error:' "$lint/clang-tidy.txt" | sort -u; then
  status=1
  say "clang-tidy: the whole report is in $lint/clang-tidy.txt"
elif [ $tidy_status -ne 0 ]; then
  # It failed without a finding of its own: what it said on standard error
  # (a broken compile command, a crash) is the reason.
  status=1
  grep -v 'warnings\? generated\.$' "$lint/clang-tidy.stderr" >&2 || true
  say "clang-tidy failed without a finding; its messages are above"
fi

say "cppcheck"
ascii="$lint/ascii"
rm -rf "$ascii"
while IFS= read -r f; do
  mkdir -p "$ascii/$(dirname "$f")"
  perl -CSD -pe 's/([^\x00-\x7F])/sprintf("U%X", ord($1))/ge' "$f" >"$ascii/$f"
done < <(find "${folders[@]}" -name '*.cpp' -o -name '*.c' -o -name '*.h')
ln -sfn "$lint" "$ascii/$(basename "$lint")"
# The generated sources the compile commands name (the icon resource, the
# service's compiled-in files) must exist for cppcheck to load the project.
for build in "$lint" "$lint/fuzz"; do
  mapfile -t generated < <(/usr/bin/python3 -c '
import json, os, sys
build = sys.argv[1]
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.join(entry["directory"], entry["file"])
    if path.startswith(build + "/") and not os.path.exists(path):
        print(os.path.relpath(path, build))' "$build")
  if [ ${#generated[@]} -gt 0 ]; then ninja -C "$build" "${generated[@]}" >/dev/null; fi
done
for build in "$lint" "$lint/fuzz"; do
  # The same commands, on the copy.
  perl -pe "s#\Q$ZORVANE_ROOT\E(?=[/ \"])#$ascii#g" "$build/compile_commands.json" \
    >"$build/compile_commands.ascii.json"
  cppcheck --project="$build/compile_commands.ascii.json" --enable=warning,performance,portability \
    --library=googletest --std=c++20 --inline-suppr --quiet --error-exitcode=1 \
    -j "$(nproc)" -i"$ascii/$(basename "$lint")" \
    --template='{file}:{line}: {severity} {id}: {message}' 2>&1 |
    sed "s#$ascii/##" || status=1
done

if [ $status -ne 0 ]; then
  say "lint: findings above"
  exit 1
fi
say "lint: clean"
