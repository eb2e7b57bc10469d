#!/bin/bash
# The packages on a minimal Debian 12, run as root inside it (a chroot that
# scripts/package_test.sh makes): installed with apt-get from the files as a
# user installs them, used, removed, installed again and purged, with the
# system's file list compared before and after.
#   in_debian.sh DEBS_DIR
# Every step that waits has a bound; the first failure of the installation
# ends the run, every other failure is reported and the run goes on.
set -uo pipefail
debs=$1
export LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive
apt=(timeout 900 apt-get -q -y -o DPkg::Lock::Timeout=60)
work=$(mktemp -d)

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
fatal() {
  echo "FAIL: $*"
  exit 1
}
step() { echo "== $(date +%T) $*"; }
ok() { echo "ok: $*"; }

cd "$debs" || fatal "no $debs"
mapfile -t files < <(ls ./*.deb)
mapfile -t packages < <(for f in "${files[@]}"; do dpkg-deb -f "$f" Package; done)
has() { printf '%s\n' "${packages[@]}" | grep -x "$1" >/dev/null; }

# The file list of the system, without what changes under every apt run: its
# caches, lists and logs, dpkg's own records, and the kernel's file systems.
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /var/tmp -o -path /var/cache/apt -o -path /var/lib/apt -o -path /var/log \
    -o -path /var/lib/dpkg -o -path /var/cache/debconf -o -path /var/cache/ldconfig \) -prune \
    -o -print | sort
}
snapshot >"$work/before.list"

step "The tools, the library and the Python module take no Qt"
if has zorvane; then
  light=()
  for f in "${files[@]}"; do
    case $f in ./zorvane_*) ;; *) light+=("$f") ;; esac
  done
  timeout 300 apt-get -s -q install "${light[@]}" >"$work/simulated" 2>&1 ||
    fail "apt-get -s install ${light[*]}: $(tail -3 "$work/simulated")"
  qt=$(grep -E -o '^Inst (libqt6[^ ]*|libgl1-mesa-dri)' "$work/simulated" | paste -sd' ')
  [ -z "$qt" ] && ok "only the window package pulls Qt" || fail "without the window: $qt"
fi

step "apt-get install ${files[*]}"
start=$SECONDS
"${apt[@]}" install "${files[@]}" >"$work/install.log" 2>&1 ||
  fatal "apt-get install: $(tail -20 "$work/install.log")"
echo "installed in $((SECONDS - start)) s: $(grep -c '^Setting up' "$work/install.log") packages set up"
grep -i 'zorvane:' "$work/install.log"

step "The command-line tools"
expected=$'您查询的电话号码为：13800138000\n   该号码的供应商为：中国移动\n   该号码的归属地为：北京'
out=$(timeout 60 zorvane-lookup 13800138000 2>&1)
[ "$out" = "$expected" ] && ok "zorvane-lookup 13800138000" || fail "zorvane-lookup printed: $out"
db=/var/lib/zorvane/Mobile_DB.dat
out=$(timeout 120 zorvane-db verify "$db" 2>&1) && ok "zorvane-db verify: $out" ||
  fail "zorvane-db verify $db: $out"
cmp -s "$db" /usr/share/zorvane/Mobile_DB.dat || fail "$db is not the packaged database"
[ "$(stat -c %a "$db")" = 644 ] || fail "$db is not readable by all"

step "The window's folder, the library and the Python module find the database"
if has zorvane; then
  link=$(readlink /usr/lib/zorvane/Source/Mobile_DB.dat)
  [ "$link" = "$db" ] && ok "Source/Mobile_DB.dat -> $link" || fail "Source/Mobile_DB.dat -> '$link'"
fi
out=$(timeout 60 python3 -c '
import ctypes
lib = ctypes.CDLL("libzorvane.so.1")
lib.zorvane_open.restype = ctypes.c_int
lib.zorvane_data_version.restype = ctypes.c_char_p
lib.zorvane_data_version.argtypes = [ctypes.c_void_p]
db = ctypes.c_void_p()
error = ctypes.c_char_p()
status = lib.zorvane_open(None, ctypes.byref(db), ctypes.byref(error))
print(lib.zorvane_data_version(db).decode() if status == 0 else "error %d: %s" % (status, error.value))
' 2>&1)
[ "$out" = 2025-02-01 ] && ok "libzorvane.so.1 opens its default database" || fail "libzorvane: $out"
# As a user without privileges too: the database is readable by everyone.
out=$(timeout 60 runuser -u nobody -- python3 -c '
import zorvane
r = zorvane.Database().lookup("13800138000")
print(r.status, r.carrier, r.area)
' 2>&1)
[ "$out" = "ok 中国移动 北京" ] && ok "import zorvane; a lookup as nobody" || fail "python3: $out"

step "Test tools: man-db, bash-completion, Xvfb, xdotool, xclip (not the package's)"
"${apt[@]}" install --no-install-recommends man-db bash-completion xvfb xauth xdotool xclip \
  >"$work/tools.log" 2>&1 || fatal "installing the test tools: $(tail -5 "$work/tools.log")"

step "Manual pages"
pages=(zorvane-lookup zorvane-db)
has zorvane && pages+=(zorvane)
has zorvane-serve && pages+=(zorvane-serve)
for page in "${pages[@]}"; do
  where=$(timeout 60 man -w "$page" 2>&1) && ok "man -w $page: $where" || fail "man -w $page: $where"
done

step "Bash completion"
# complete_line LINE: what bash completes for the last word of LINE.
complete_line() {
  timeout 30 bash -c '
    source /usr/share/bash-completion/bash_completion
    read -r -a COMP_WORDS <<<"$1"
    COMP_LINE=$1 COMP_POINT=${#1} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _completion_loader "${COMP_WORDS[0]}"
    function=$(complete -p "${COMP_WORDS[0]}" | sed -n "s/.*-F \([^ ]*\).*/\1/p")
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    echo "${COMPREPLY[*]}"' bash "$1" 2>&1
}
completions="zorvane-db ver|verify
zorvane-lookup --batch --form|--format
zorvane-lookup --batch --format j|jsonl"
has zorvane-serve && completions+=$'\nzorvane-serve --max-c|--max-connections'
while IFS='|' read -r line expected; do
  out=$(complete_line "$line")
  [ "$out" = "$expected" ] && ok "completes '$line' to $out" || fail "'$line' completes to '$out'"
done <<<"$completions"

if has zorvane; then
  step "The window under Xvfb, started as its menu entry starts it"
  exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/zorvane.desktop)
  # In a network namespace of its own: X's abstract sockets are per namespace,
  # and the host's X servers must not answer for this one.
  timeout 120 unshare --net "$(dirname "$0")/window_lookup.sh" "$exec_line" || fail "the window"
fi

if has zorvane-serve; then
  step "The service"
  [ -L /etc/systemd/system/multi-user.target.wants/zorvane-serve.service ] &&
    ok "zorvane-serve.service is enabled" || fail "zorvane-serve.service is not enabled"
  timeout 60 "$(dirname "$0")/serve_lookup.sh" || fail "zorvane-serve"
fi

step "An administrator's newer database survives an upgrade; an older one does not"
printf 'num\tprovince\tcity\tzip\tareacode\tcarrier\n1380013\t北京\t测试\t100000\t010\t移动\n' \
  >"$work/table.tsv"
version_in() { zorvane-db info "$1" | sed -n 's/^data version: //p'; }
reinstall_tools() {
  timeout 300 dpkg -i ./zorvane-tools_*.deb >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i zorvane-tools: $(tail -5 "$work/dpkg.log")"
}
timeout 60 zorvane-db build --from "$work/table.tsv" --out "$db" --data-version 2099-01-01 >/dev/null
reinstall_tools
[ "$(version_in "$db")" = 2099-01-01 ] && ok "the newer database was kept" ||
  fail "the upgrade replaced a newer database: $(version_in "$db")"
out=$(zorvane-lookup 13800138000 2>&1)
[[ $out == *"北京 测试"* ]] || fail "zorvane-lookup does not read the administrator's database: $out"
timeout 60 zorvane-db build --from "$work/table.tsv" --out "$db" --data-version 2000-01-01 >/dev/null
reinstall_tools
cmp -s "$db" /usr/share/zorvane/Mobile_DB.dat && ok "the older database was replaced" ||
  fail "the upgrade kept an older database: $(version_in "$db")"

step "apt-get remove keeps the database; installing again keeps it too"
timeout 60 zorvane-db build --from "$work/table.tsv" --out "$db" --data-version 2099-01-01 >/dev/null
"${apt[@]}" remove "${packages[@]}" >"$work/remove.log" 2>&1 ||
  fail "apt-get remove: $(tail -5 "$work/remove.log")"
[ -e /usr/bin/zorvane-lookup ] && fail "apt-get remove left /usr/bin/zorvane-lookup"
[ -f "$db" ] && ok "$db is kept" || fail "apt-get remove deleted $db"
"${apt[@]}" install "${files[@]}" >"$work/install2.log" 2>&1 ||
  fatal "apt-get install again: $(tail -5 "$work/install2.log")"
[ "$(version_in "$db")" = 2099-01-01 ] || fail "installing again replaced the newer database"

step "apt-get purge leaves no file of the packages"
"${apt[@]}" purge "${packages[@]}" >"$work/purge.log" 2>&1 ||
  fail "apt-get purge: $(tail -5 "$work/purge.log")"
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)
  [ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] ||
    fail "$package is still known to dpkg: $status"
done
snapshot >"$work/after.list"
# Files the test tools and the packages' dependencies brought stay: they are
# theirs, and the packages' own must be gone.
# dpkg names some files by their paths before /usr was merged (/bin, /lib).
sed -E 's,^/(bin|sbin|lib|lib32|lib64|libx32)(/|$),/usr/\1\2,' /var/lib/dpkg/info/*.list |
  sort -u >"$work/owned.list"
comm -13 "$work/before.list" "$work/after.list" | comm -23 - "$work/owned.list" >"$work/new.list"
comm -23 "$work/before.list" "$work/after.list" >"$work/gone.list"
ours=$(grep -i zorvane "$work/new.list")
[ -z "$ours" ] && ok "no file of the packages is left" || fail "left after the purge: $ours"
[ -s "$work/gone.list" ] && fail "the purge removed files that were there before: $(head "$work/gone.list")"
echo "$(grep -c . "$work/new.list") other new files, made by the scripts of the dependencies and"
echo "the test tools (caches, generated links, compiled Python), by folder:"
cut -d/ -f1-4 "$work/new.list" | sort | uniq -c | sort -rn | head -n 15

rm -rf "$work"
[ $failed -eq 0 ] && echo "ok: the packages install, work and purge on Debian 12"
exit $failed
