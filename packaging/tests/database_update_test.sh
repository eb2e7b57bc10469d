#!/usr/bin/env bash
# The package's rule for its database (debian/update_database.sh, run by the
# postinst under /bin/sh): the packaged copy replaces none, an older one, or
# one that zorvane-db cannot read or verify (kept aside); the same, a later or
# an unknown data version is kept byte for byte.
#   database_update_test.sh ZORVANE_DB_TOOL UPDATE_DATABASE_SH
set -uo pipefail
tool=$1
functions=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# make_db FILE VERSION [zorvane-db build options]: a small database whose
# single row tells it from the others.
make_db() {
  local file=$1 version=$2 city=$3
  shift 3
  printf 'num\tprovince\tcity\tzip\tareacode\tcarrier\n1380013\t北京\t%s\t100000\t010\t移动\n' \
    "$city" >"$work/table.tsv"
  "$tool" build --from "$work/table.tsv" --out "$file" --data-version "$version" "$@" \
    >/dev/null || fail "cannot build $file"
}

make_db "$work/pristine.dat" 2025-02-01 北京
make_db "$work/older.dat" 2024-12-31 旧
make_db "$work/month.dat" 2025-02 旧
make_db "$work/equal.dat" 2025-02-01 同
make_db "$work/newer.dat" 2025-08-01 新
make_db "$work/unversioned.dat" unversioned 新
make_db "$work/password.dat" 2024-01-01 旧 --password another
head -c 4096 "$work/newer.dat" >"$work/cut.dat"
head -c 100000 /dev/urandom >"$work/random.dat"
# Readable, but its metadata miscounts its rows: info reads it, verify does not.
cp "$work/newer.dat" "$work/miscounted.dat"
python3 -c 'import sqlite3, sys
with sqlite3.connect(sys.argv[1]) as db:
    db.execute("UPDATE zorvane_meta SET value = value + 1 WHERE key = ?", ("row_count",))' \
  "$work/miscounted.dat" || fail "cannot change the row count of miscounted.dat"

# case  the file in place (none: no file)  expected: replaced, kept or aside
cases="
none        -               replaced
older       older.dat       replaced
month       month.dat       replaced
equal       equal.dat       kept
newer       newer.dat       kept
unversioned unversioned.dat kept
password    password.dat    aside
cut         cut.dat         aside
random      random.dat      aside
miscounted  miscounted.dat  aside
"
while read -r name before expected; do
  [ -n "$name" ] || continue
  dir=$work/$name/var/lib/zorvane
  target=$dir/Mobile_DB.dat
  if [ "$before" != - ]; then
    mkdir -p "$dir"
    cp "$work/$before" "$target"
  fi
  if ! sh -c '. "$1" && zorvane_update_database "$2" "$3" "$4"' sh "$functions" "$tool" \
    "$work/pristine.dat" "$target" >"$work/$name.out" 2>&1; then
    fail "$name: the update failed: $(cat "$work/$name.out")"
    continue
  fi
  asides=$(find "$dir" -name 'Mobile_DB.dat.damaged-*')
  case $expected in
    replaced | aside)
      cmp -s "$target" "$work/pristine.dat" || fail "$name: the packaged database is not in place"
      ;;
    kept)
      cmp -s "$target" "$work/$before" || fail "$name: the database in place was not kept"
      ;;
  esac
  if [ "$expected" = aside ]; then
    if [ "$(printf '%s\n' "$asides" | grep -c .)" -ne 1 ] || ! cmp -s "$asides" "$work/$before"; then
      fail "$name: the damaged file was not kept aside whole: '$asides'"
    fi
  elif [ -n "$asides" ]; then
    fail "$name: a file was kept aside: $asides"
  fi
  leftovers=$(find "$dir" -name '.*')
  [ -z "$leftovers" ] || fail "$name: left $leftovers"
  [ "$(stat -c %a "$target")" = 644 ] || fail "$name: the database is not readable by all"
  if [ "$name" = unversioned ]; then
    grep -q 'not a date' "$work/$name.out" || fail "$name: no word that the database was kept"
  fi
done <<<"$cases"

# A packaged database that cannot be read stops the installation.
mkdir -p "$work/broken"
if sh -c '. "$1" && zorvane_update_database "$2" "$3" "$4"' sh "$functions" "$tool" \
  "$work/random.dat" "$work/broken/Mobile_DB.dat" >/dev/null 2>&1; then
  fail "an unreadable packaged database was installed"
fi

[ $failed -eq 0 ] && echo "ok: the packaged database replaces only a missing, older or damaged one"
exit $failed
