#!/usr/bin/env bash
# What a Windows user downloads, made on Debian into build-windows/dist/:
#   zorvane-VERSION-windows-x64.zip        the program folder, portable
#   zorvane-VERSION-setup-x64.exe          the same, as an NSIS installer
#
#   scripts/package_windows.sh          build (scripts/windows.sh) and package
#   scripts/package_windows.sh --test   then, under Wine: the zip's folder
#                                       answers from a folder named 测试 目录,
#                                       its window too; the installer installs
#                                       silently, the installed window and
#                                       program answer, the silent uninstall
#                                       leaves nothing behind; neither touches
#                                       a running copy
set -euo pipefail
source "$(dirname "$0")/common.sh"

test=0
case "${1:-}" in
  "") ;;
  --test) test=1 ;;
  -h | --help) sed -n '2,12p' "$0"; exit 0 ;;
  *) say "package_windows.sh: unknown option $1"; exit 2 ;;
esac

"$ZORVANE_ROOT/scripts/windows.sh"

build="$ZORVANE_ROOT/build-windows"
dist="$build/dist"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="zorvane-$version-windows-x64"
folder="$dist/$name"
rm -rf "$dist"
mkdir -p "$folder/Source" "$folder/include/zorvane" "$folder/lib" "$folder/licences"

say "The program folder ($folder)"
cp "$build/bin/zorvane.exe" "$build/bin/zorvane-lookup.exe" "$build/bin/zorvane-db.exe" \
  "$build/bin/zorvane.dll" "$folder/"
cp "$build/bin/Source/Mobile_DB.dat" "$build/bin/Source/SkinH_EL.dll" "$build/bin/Source/vexa.she" \
  "$folder/Source/"
cp "$build/lib/zorvane.lib" "$folder/lib/"
cp "$ZORVANE_ROOT"/libzorvane/include/zorvane/{zorvane.h,database.h,export.h} \
  "$build/include/zorvane/version.h" "$folder/include/zorvane/"
# Without their debugging sections and symbol tables, which the build keeps
# for its tests: the programs shrink to about 60 %. What a library exports
# is in its export table, which stays.
x86_64-w64-mingw32-strip --strip-all "$folder"/*.exe "$folder"/*.dll "$folder"/Source/*.dll
sed "s/@VERSION@/$version/" "$ZORVANE_ROOT/packaging/windows/README.txt" >"$folder/README.txt"
# The licences of what the folder holds: the data's, and those of the
# compiler's runtime that every program links in (GCC's runtime library
# exception; winpthreads' in mingw-w64's). SQLite is in the public domain.
cp "$ZORVANE_ROOT/NOTICE" "$folder/licences/NOTICE.txt"
cp /usr/share/common-licenses/Apache-2.0 "$folder/licences/Apache-2.0.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$folder/licences/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$folder/licences/mingw-w64.txt"

say "The zip"
(cd "$dist" && /usr/bin/python3 -m zipfile -c "$name.zip" "$name")

say "The installer"
# What the installer puts in place and its uninstaller removes, file by
# file, deepest folders removed last.
{
  (cd "$folder" && find . -type f | sort) | while IFS= read -r f; do
    rel=${f#./}
    sub=$(dirname "$rel")
    if [ "$sub" = . ]; then out='$INSTDIR'; else out="\$INSTDIR\\${sub//\//\\}"; fi
    printf 'SetOutPath "%s"\nFile "%s"\n' "$out" "$folder/$rel"
  done
  printf 'SetOutPath "$INSTDIR"\n'
} >"$dist/install_files.nsh"
{
  (cd "$folder" && find . -type f | sort) | while IFS= read -r f; do
    rel=${f#./}
    printf 'Delete "$INSTDIR\\%s"\n' "${rel//\//\\}"
  done
  (cd "$folder" && find . -mindepth 1 -type d | sort -r) | while IFS= read -r d; do
    rel=${d#./}
    printf 'RMDir "$INSTDIR\\%s"\n' "${rel//\//\\}"
  done
} >"$dist/uninstall_files.nsh"
# The programs and libraries that a running copy holds open, which neither
# the installer nor the uninstaller may find in use.
(cd "$folder" && find . -type f \( -name '*.exe' -o -name '*.dll' \) | sort) | while IFS= read -r f; do
  rel=${f#./}
  printf '!insertmacro ZorvaneFileInUse "$INSTDIR\\%s"\n' "${rel//\//\\}"
done >"$dist/in_use_files.nsh"
size_kb=$(du -sk "$folder" | cut -f1)
setup="$dist/zorvane-$version-setup-x64.exe"
makensis -V2 -DVERSION="$version" -DDIST="$folder" -DFILES="$dist" -DICON="$build/windows/zorvane.ico" \
  -DSIZE_KB="$size_kb" -DOUTFILE="$setup" "$ZORVANE_ROOT/packaging/windows/installer.nsi" >&2
rm -f "$dist/install_files.nsh" "$dist/uninstall_files.nsh" "$dist/in_use_files.nsh"
rm -rf "$folder"
ls -l "$dist" >&2

if [ $test = 1 ]; then
  # As scripts/windows.sh runs Wine: in a UTF-8 locale, for the file names,
  # with an X server for the window, first.
  export LC_ALL=C.UTF-8 WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  work=$(mktemp -d)
  xvfb_pid=
  trap 'wineserver -k 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"' EXIT
  fail() {
    say "$*"
    exit 1
  }
  source "$ZORVANE_ROOT/tests/support/x_session.sh"
  start_xvfb
  # One server for every run, made afresh (see scripts/windows.sh).
  wineserver -k 2>/dev/null || true
  wineserver -p
  timeout 120 wine cmd /c exit
  /usr/bin/python3 "$ZORVANE_ROOT/packaging/windows/test_packages.py" "$dist/$name.zip" "$setup" \
    "$build/tests/window_driver.exe" "$ZORVANE_ROOT/tests/support/window_cases.tsv"
fi
