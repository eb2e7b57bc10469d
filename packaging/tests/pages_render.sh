#!/usr/bin/env bash
# Every manual page's source, those of programs this build leaves out too,
# makes a page, and man renders it without a warning (as lintian checks the
# packaged ones).
#   pages_render.sh SCDOC MAN_DIR
set -uo pipefail
scdoc=$1
man_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
for source in "$man_dir"/*.scd; do
  page=$work/$(basename "$source" .scd)
  if ! "$scdoc" <"$source" >"$page" 2>"$work/error"; then
    echo "FAIL: $source: $(cat "$work/error")"
    failed=1
    continue
  fi
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || {
      echo "FAIL: $source: $warnings"
      failed=1
    }
  fi
done
[ $failed -eq 0 ] && echo "ok: the pages render: $(cd "$man_dir" && echo *.scd)"
exit $failed
