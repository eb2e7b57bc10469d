#!/usr/bin/env bash
# zorvane-serve as cmake --install puts it: the program and its systemd
# unit, which systemd accepts (systemd-analyze verify, when systemd-analyze
# is there) with the installed program and database, and whose ExecReload
# reaches the service's SIGHUP.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "FAIL: $*"
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install: $(tail -3 "$work/install.log")"
unit_dir=$(sed -n 's/^ZORVANE_SYSTEMD_UNIT_DIR:STRING=//p' "$build/CMakeCache.txt")
case $unit_dir in
  /*) fail "the unit directory of the test build is absolute ($unit_dir)" ;;
esac
unit=$prefix/$unit_dir/zorvane-serve.service
[ -x "$prefix/sbin/zorvane-serve" ] || fail "sbin/zorvane-serve was not installed"
[ -f "$unit" ] || fail "$unit_dir/zorvane-serve.service was not installed"
# Read whole before it is searched: grep -q would stop reading at its match.
help=$("$prefix/sbin/zorvane-serve" --help) || fail "zorvane-serve --help failed"
grep -q -- '--max-body' <<<"$help" || fail "zorvane-serve --help does not name --max-body"

grep -q '^ExecReload=/bin/kill -HUP \$MAINPID$' "$unit" || fail "no ExecReload sending SIGHUP"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
read -r program db_option database <<<"$exec_start"
[ "$(basename "$program")" = zorvane-serve ] && [ "$db_option" = --db ] ||
  fail "ExecStart is not zorvane-serve --db PATH: $exec_start"

if command -v systemd-analyze >/dev/null; then
  # The unit as it would be for this prefix: the configured paths point
  # elsewhere (the build's own prefix), so they are replaced; its manual page
  # is not where man looks, so systemd-analyze is not asked to find it.
  sed -e "s#^ExecStart=.*#ExecStart=$prefix/sbin/zorvane-serve --db $prefix/lib/zorvane/Source/Mobile_DB.dat#" \
    -e "/^Documentation=/d" "$unit" >"$work/zorvane-serve.service"
  systemd-analyze verify "$work/zorvane-serve.service" >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
fi
echo "ok"
