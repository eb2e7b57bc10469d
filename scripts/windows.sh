#!/usr/bin/env bash
# The Windows build: cross-compiled on Debian with mingw-w64 into
# build-windows/, its programs run under Wine.
#
#   scripts/windows.sh          build (installs what is missing)
#   scripts/windows.sh --test   build, then run its tests under Wine
#
# SQLite comes from Debian's own source package, of the version this Debian
# has, made into its one-file form once (build-windows/deps/); Wine keeps its
# own prefix in build-windows/wine/, so nothing of the user's ~/.wine is used
# or changed.
set -euo pipefail
source "$(dirname "$0")/common.sh"

test=0
case "${1:-}" in
  "") ;;
  --test) test=1 ;;
  -h | --help) sed -n '2,12p' "$0"; exit 0 ;;
  *) say "windows.sh: unknown option $1"; exit 2 ;;
esac

install_missing $PACKAGES_BUILD $PACKAGES_TEST $PACKAGES_WINDOWS

build="$ZORVANE_ROOT/build-windows"
deps="$build/deps"
mkdir -p "$deps"

# SQLite's sources through apt, with a list of source suites of our own that
# copies the system's (deb lines become deb-src lines), kept in deps/apt/:
# the system's apt configuration is neither read for sources nor changed.
sqlite_sources() {
  local version apt_dir out
  version=$(dpkg-query -W -f='${source:Version}' libsqlite3-dev)
  out="$deps/sqlite-$version"
  if [ -f "$out/sqlite3.c" ]; then
    echo "$out"
    return
  fi
  apt_dir="$deps/apt"
  rm -rf "$apt_dir" "$deps/sqlite-src"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" \
    "$deps/sqlite-src"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >>"$apt_dir/parts/system.list"
  done
  local apt=(apt-get -q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)")
  "${apt[@]}" update >&2
  (cd "$deps/sqlite-src" && "${apt[@]}" source --download-only "sqlite3=$version" >&2 &&
    dpkg-source --no-check -x ./*.dsc src >&2)
  # The one-file form (sqlite3.c) is made by SQLite's own build, on this machine.
  mkdir -p "$deps/sqlite-src/make"
  (cd "$deps/sqlite-src/make" && ../src/configure --disable-tcl >/dev/null &&
    make -j "$(nproc)" sqlite3.c >/dev/null)
  mkdir -p "$out.partial"
  cp "$deps/sqlite-src/make/sqlite3.c" "$deps/sqlite-src/make/sqlite3.h" "$out.partial/"
  mv "$out.partial" "$out"
  rm -rf "$deps/sqlite-src" "$apt_dir"
  echo "$out"
}

say "SQLite's sources"
sqlite_dir=$(sqlite_sources)

# Wine names files on Linux in the locale's encoding: without a UTF-8 one
# (a minimal system, a service) a Chinese file name could not be made.
export LC_ALL=C.UTF-8
# Wine's prefix, made once; Mono and Gecko are not wanted (no .NET, no
# embedded browser) and would be asked for.
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  say "Wine's prefix ($WINEPREFIX)"
  as_build_user env WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    timeout 300 wineboot --init
  as_build_user env WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all bash -c \
    "source '$ZORVANE_ROOT/scripts/wine_cjk_fonts.sh' && wine_cjk_fonts"
fi
# Wine's server outlives the programs; it ends with this script, and so
# does the X server of the window's programs.
work=$(mktemp -d)
xvfb_pid=
trap 'as_build_user env WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"' EXIT
# Wine's desktop process, started with a prefix's first program, shows every
# window of that prefix on the display that program had; without one no
# window could ever come up. So the X server comes first.
fail() {
  say "$*"
  exit 1
}
source "$ZORVANE_ROOT/tests/support/x_session.sh"
start_xvfb
export DISPLAY
# One server for every program this script runs: left to itself it exits a
# few seconds after its last program, and a program that starts just then
# loses it ("recvmsg: Connection reset by peer"), as the parallel tests do.
# One made afresh: a server already up (wineboot's) would refuse -p.
as_build_user env WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
as_build_user env WINEPREFIX="$WINEPREFIX" wineserver -p
# And its services up before the tests start programs side by side: two
# first programs at once could hang in Wine's start-up.
as_build_user env DISPLAY="$DISPLAY" WINEPREFIX="$WINEPREFIX" timeout 120 wine cmd /c exit

# The Linux build's programs and database, which the Windows build's output
# is compared with: built as ./test.sh builds them (so nothing is configured
# twice), and only those.
linux_build="$ZORVANE_ROOT/build"
if [ $test = 1 ]; then
  say "The Linux programs to compare with"
  configure_and_build "$linux_build" --target zorvane-lookup -DZORVANE_BUILD_TESTS=ON \
    -DZORVANE_BUILD_BENCH=ON -DZORVANE_WERROR=ON
  as_build_user cmake --build "$linux_build" --target zorvane_location_db >&2
fi

emulator="env;LC_ALL=C.UTF-8;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;wine"
configure_and_build "$build" -DCMAKE_TOOLCHAIN_FILE="$ZORVANE_ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DZORVANE_SQLITE_SOURCE_DIR="$sqlite_dir" "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator" \
  -DZORVANE_LINUX_PROGRAM_DIR="$([ $test = 1 ] && echo "$linux_build/bin")" \
  -DZORVANE_BUILD_APP=ON -DZORVANE_BUILD_BENCH=OFF -DZORVANE_WERROR=ON -DZORVANE_PCH=OFF

if [ $test = 1 ]; then
  as_build_user env DISPLAY="$DISPLAY" ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
fi
