#!/usr/bin/env bash
# Builds Zorvane's Debian packages into build-package/debs/ and checks them:
# every installed file in a package, lintian (no error, no warning that is not
# fixed or overridden with its reason), desktop-file-validate, appstreamcli
# validate, and the manual pages and completions against each --help.
#
#   scripts/package.sh          build and check the packages
#   scripts/package.sh --test   then install them into a minimal Debian 12 made
#                               with debootstrap, use them there, purge them
#                               (scripts/package_test.sh; as root)
#   scripts/package.sh --windows [--test]
#                               the Windows zip and installer instead
#                               (scripts/package_windows.sh)
#
# Exit status: 0 all good; 1 a check failed; 77 the installation test could
# not run (no root, or no way to the Debian mirror), which it says.
set -euo pipefail
source "$(dirname "$0")/common.sh"

run_test=no
case "${1:-}" in
  "") ;;
  --test) run_test=yes ;;
  --windows) exec "$ZORVANE_ROOT/scripts/package_windows.sh" "${@:2}" ;;
  -h | --help)
    sed -n '2,16p' "$0"
    exit 0
    ;;
  *)
    say "package.sh: unknown option $1"
    exit 2
    ;;
esac

install_missing $PACKAGES_BUILD $PACKAGES_PACKAGE

build=$ZORVANE_ROOT/build-package
debs=$build/debs
changelog=$ZORVANE_ROOT/packaging/debian/changelog

# Debian's compiler and linker flags (hardening included); CMake reads no
# CPPFLAGS, so the preprocessor's go with the compilers'. No -g: the packages
# are stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
CFLAGS="$CPPFLAGS ${CFLAGS//-g /}"
CXXFLAGS="$CPPFLAGS ${CXXFLAGS//-g /}"
export CFLAGS CXXFLAGS
# Dates in the pages and archives are the release's, so that the same source
# makes the same packages.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
  -DZORVANE_DEBIAN_PACKAGE=ON -DZORVANE_DEFAULT_DATABASE=/var/lib/zorvane/Mobile_DB.dat
  -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=OFF -DZORVANE_MAN_PAGES=ON
  -DZORVANE_BUILD_PYTHON=ON -DCMAKE_STRIP="$ZORVANE_ROOT/packaging/strip.sh")
# Debian 12 keeps systemd units in /lib/systemd/system (lintian says so).
if [ -d "$ZORVANE_ROOT/serve" ]; then
  options+=(-DZORVANE_SYSTEMD_UNIT_DIR=/lib/systemd/system)
fi
configure_and_build "$build" "${options[@]}"

failed=0
fail() {
  say "FAIL: $*"
  failed=1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$version" ] ||
  fail "packaging/debian/changelog has no entry for version $version at its top"

say "Making the packages"
rm -rf "$debs"
as_build_user bash -c 'cd "$1" && cpack -G DEB' cpack "$build" >"$build/cpack.log" 2>&1 || {
  cat "$build/cpack.log" >&2
  say "FAIL: cpack"
  exit 1
}
shopt -s nullglob
packages=("$debs"/*.deb)
shopt -u nullglob
[ ${#packages[@]} -gt 0 ] || {
  say "FAIL: cpack made no package"
  exit 1
}
for deb in "${packages[@]}"; do
  say "  $(basename "$deb"): $(dpkg-deb -f "$deb" Installed-Size) KiB installed"
  say "    Depends: $(dpkg-deb -f "$deb" Depends)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every file an installation makes is in one of the packages: an install rule
# without the component of its package would leave its file out.
DESTDIR=$work/installed cmake --install "$build" >/dev/null
(cd "$work/installed" && find . ! -type d | sed 's,^\.,,' | sort) >"$work/installed.list"
for deb in "${packages[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's,^\.,,'
done | sort >"$work/packaged.list"
left_out=$(comm -23 "$work/installed.list" "$work/packaged.list")
[ -z "$left_out" ] || fail "installed but in no package (an install rule without its COMPONENT?):
$left_out"
twice=$(uniq -d "$work/packaged.list")
[ -z "$twice" ] || fail "in two packages: $twice"

say "lintian"
if ! lintian --fail-on error,warning --display-info --tag-display-limit 0 "${packages[@]}" >&2; then
  fail "lintian found errors or warnings (fix them, or override with the reason in packaging/debian/)"
fi

for deb in "${packages[@]}"; do
  dpkg-deb -x "$deb" "$work/root"
done
desktop=$(find "$work/root/usr/share/applications" -name '*.desktop' 2>/dev/null)
metainfo=$(find "$work/root/usr/share/metainfo" -name '*.xml' 2>/dev/null)
say "desktop-file-validate $(basename "$desktop")"
if [ -z "$desktop" ] || ! desktop-file-validate "$desktop" >&2; then
  fail "desktop-file-validate"
fi
say "appstreamcli validate $(basename "$metainfo")"
# --no-net: the screenshot's address is on the maker's domain, not reachable
# here. The reserved placeholder domain's top level (.example) is one the
# validator does not know, so it doubts that the id is a reversed domain.
appstream=(appstreamcli validate --strict --no-net)
case $(sed -n 's/^ZORVANE_WEB_DOMAIN:STRING=//p' "$build/CMakeCache.txt") in
  *.example) appstream+=(--override=cid-maybe-not-rdns=pedantic) ;;
esac
if [ -z "$metainfo" ] || ! "${appstream[@]}" "$metainfo" >&2; then
  fail "appstreamcli validate"
fi

say "The manual pages and completions against --help"
programs=("$build/bin/zorvane-lookup" "$build/bin/zorvane-db")
[ -x "$build/bin/zorvane-serve" ] && programs+=("$build/bin/zorvane-serve")
"$ZORVANE_ROOT/packaging/tests/pages_match_help.sh" "$build/packaging/man" \
  "$ZORVANE_ROOT/packaging/completions" "${programs[@]}" >&2 || fail "pages or completions"

if [ $failed -ne 0 ]; then
  say "The packages in $debs failed their checks."
  exit 1
fi
say "ok: ${#packages[@]} packages in $debs, checked"

rm -rf "$work"
trap - EXIT
if [ $run_test = yes ]; then
  exec "$ZORVANE_ROOT/scripts/package_test.sh" "$debs"
fi
