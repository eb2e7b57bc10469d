#!/usr/bin/env bash
# The library as a user installs and uses it: cmake --install into a scratch
# prefix, then a C program built with the installed pkg-config file and a
# CMake project built with find_package(Zorvane), both run; the installed
# command-line tools run too.
#   install_test.sh BUILD_DIR SOURCE_DIR [COMPILER_FLAGS]
# COMPILER_FLAGS are those of the build (a sanitizer's), which a program that
# links its library must be built with too.
set -euo pipefail
build=$1
source=$2
flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "FAIL: $*"
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(tail -3 "$work/install.log")"
libdir=$(find "$prefix" -name 'libzorvane.so.1' -printf '%h\n' | head -n1)
[ -n "$libdir" ] || fail "libzorvane.so.1 was not installed"
for f in bin/zorvane-lookup bin/zorvane-db include/zorvane/zorvane.h include/zorvane/database.h \
  include/zorvane/export.h include/zorvane/version.h \
  lib/zorvane/Source/Mobile_DB.dat; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
[ -e "$libdir/pkgconfig/zorvane.pc" ] || fail "zorvane.pc was not installed"
[ -e "$libdir/cmake/Zorvane/ZorvaneConfig.cmake" ] || fail "the CMake package was not installed"

# The installed database; the library's compiled-in default names the
# configured prefix, not this scratch one.
export ZORVANE_DB=$prefix/lib/zorvane/Source/Mobile_DB.dat
export LD_LIBRARY_PATH=$libdir
expected=$'13800138000\tok\t1380013\t中国移动\t北京\n23800138000\tbad_prefix\t2380013\t\t'

# C, with pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c11 -Wall -Wextra -Werror $flags "$source/libzorvane/examples/lookup.c" \
  $(pkg-config --cflags --libs zorvane) -o "$work/lookup_c" || fail "the C example does not build"
out=$("$work/lookup_c" 13800138000 23800138000)
[ "$(printf '%s' "$out" | head -n2)" = "$expected" ] || fail "the C example printed: $out"
grep -q '^data version 2025-02-01, 517258 rows$' <<<"$out" || fail "C: $out"
# A missing file is told by its status, not by reading the message.
status=0
err=$(ZORVANE_DB=$work/none.dat "$work/lookup_c" 13800138000 2>&1) || status=$?
[ "$status" = 2 ] && grep -q '(no_such_file)$' <<<"$err" || fail "C, a missing file: $status $err"

# C++, with the CMake package.
cmake -S "$source/libzorvane/examples/cmake" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" "-DCMAKE_CXX_FLAGS=$flags" >"$work/consumer.log" 2>&1 ||
  fail "find_package(Zorvane): $(tail -5 "$work/consumer.log")"
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || fail "the CMake example does not build"
out=$("$work/consumer/lookup" 13800138000 23800138000)
[ "$(printf '%s' "$out" | head -n2)" = "$expected" ] || fail "the CMake example printed: $out"

# Only the API leaves the library.
others=$(nm -D --defined-only "$libdir/libzorvane.so.1" | awk '{print $3}' | c++filt |
  grep -v -e '^zorvane_' -e '^zorvane::' || true)
[ -z "$others" ] || fail "libzorvane exports more than its API: $others"

# The installed tools.
out=$("$prefix/bin/zorvane-lookup" 13800138000)
[ "$out" = $'您查询的电话号码为：13800138000\n   该号码的供应商为：中国移动\n   该号码的归属地为：北京' ] ||
  fail "zorvane-lookup printed: $out"
"$prefix/bin/zorvane-db" verify "$ZORVANE_DB" >/dev/null || fail "zorvane-db verify failed"
echo "ok: installed into $prefix"
