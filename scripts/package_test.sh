#!/usr/bin/env bash
# The installation test of the Debian packages: a minimal Debian 12
# (debootstrap --variant=minbase bookworm), chrooted into, where
# packaging/tests/in_debian.sh installs the packages with apt-get, uses them,
# removes, installs again and purges them.
#
#   scripts/package_test.sh DEBS_DIR      (scripts/package.sh --test runs it)
#
# The made system is kept in build-package/chroot/bookworm-minbase.tar and
# the packages apt downloads in build-package/chroot/apt-archives/, so that
# only the first run downloads; each run starts from a fresh copy, in memory. Remove
# build-package/chroot/ to start afresh. ZORVANE_DEBIAN_MIRROR names another
# mirror (default http://deb.debian.org/debian).
#
# Exit status: 0 passed; 1 failed; 77 skipped, with the reason: not root, or
# no way to the Debian mirror.
set -euo pipefail
source "$(dirname "$0")/common.sh"

debs=$(cd "${1:?usage: package_test.sh DEBS_DIR}" && pwd)
cache=$ZORVANE_ROOT/build-package/chroot
base=$cache/bookworm-minbase.tar
archives=$cache/apt-archives
mirror=${ZORVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}

skip() {
  say "SKIPPED: $*"
  say "SKIPPED: the installation test of the packages did not run."
  exit 77
}

[ "$(id -u)" -eq 0 ] ||
  skip "it needs root (debootstrap, chroot, mount): run scripts/package.sh --test as root or with sudo"
timeout 60 wget -q --spider --tries=2 --timeout=15 "$mirror/dists/bookworm/Release" ||
  skip "the Debian mirror $mirror cannot be reached (debootstrap and apt-get need it)"

start=$SECONDS
mkdir -p "$cache" "$archives/partial"
root=$(mktemp -d "$cache/root.XXXXXX")
mounts=()

# Ends what runs inside and unmounts all, the system itself last: it lives in
# memory, so that it is made and undone quickly and nothing is deleted
# through a mount.
cleanup() {
  local proc index
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  for ((index = ${#mounts[@]} - 1; index >= 0; index--)); do
    umount "${mounts[index]}" 2>/dev/null || umount -l "${mounts[index]}" 2>/dev/null || true
  done
  if findmnt -rn -o TARGET | grep -F "$root" >/dev/null; then
    say "Still mounted, so $root is kept:"
    findmnt -rn -o TARGET | grep -F "$root" >&2
  else
    rmdir "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# in_background COMMAND...: runs it and waits for it. Bash acts on a signal
# only once the command in the foreground has ended; while it waits, at once.
in_background() {
  "$@" &
  wait $!
}
mount -t tmpfs -o size=6g,mode=755 zorvane-debian "$root"
mounts+=("$root")

if [ -f "$base" ]; then
  say "A fresh Debian 12 from $base"
  tar -C "$root" --numeric-owner -xpf "$base"
else
  say "debootstrap --variant=minbase bookworm (once; kept in $base)"
  if ! in_background timeout 1200 debootstrap --variant=minbase bookworm "$root" "$mirror" \
    >"$cache/debootstrap.log" 2>&1; then
    tail -5 "$cache/debootstrap.log" >&2
    if grep -q -E "Failed getting release|Couldn't download|Failure trying to run|Temporary failure" \
      "$cache/debootstrap.log"; then
      skip "debootstrap could not download from $mirror (see $cache/debootstrap.log)"
    fi
    say "FAIL: debootstrap (see $cache/debootstrap.log)"
    exit 1
  fi
  # The base's own packages are installed; only the system is kept.
  rm -f "$root"/var/cache/apt/archives/*.deb
  chmod 755 "$root"
  tar -C "$root" --numeric-owner -cpf "$base.part" . && mv "$base.part" "$base"
fi
# Its root folder must be open to all, as / is.
chmod 755 "$root"
say "  ready after $((SECONDS - start)) s"

# The system as a user has it: the release with its updates and security
# fixes, and the host's name servers.
cp /etc/resolv.conf "$root/etc/resolv.conf"
{
  echo "deb $mirror bookworm main"
  echo "deb $mirror bookworm-updates main"
  [ -z "${ZORVANE_DEBIAN_MIRROR:-}" ] && echo "deb http://deb.debian.org/debian-security bookworm-security main"
} >"$root/etc/apt/sources.list"

mount_in() {
  mkdir -p "$root$2"
  mount "${@:3}" "$1" "$root$2"
  mounts+=("$root$2")
}
mount_in proc /proc -t proc
mount_in sysfs /sys -t sysfs
mount_in /dev/pts /dev/pts --bind
mount_in tmpfs /dev/shm -t tmpfs
mount_in "$archives" /var/cache/apt/archives --bind

# The test scripts in the layout they have here, as they find each other by it.
tests=$root/tmp/zorvane-test
mkdir -p "$tests/debs" "$tests/packaging/tests" "$tests/tests/support"
cp "$debs"/*.deb "$tests/debs/"
for script in in_debian.sh window_lookup.sh serve_lookup.sh; do
  cp "$ZORVANE_ROOT/packaging/tests/$script" "$tests/packaging/tests/"
done
cp "$ZORVANE_ROOT/tests/support/x_session.sh" "$tests/tests/support/"

in_root=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb)
say "apt-get update"
in_background timeout 300 "${in_root[@]}" apt-get -q update >"$cache/update.log" 2>&1 || {
  tail -5 "$cache/update.log" >&2
  skip "apt-get update in the new system failed (see $cache/update.log)"
}

status=0
(timeout 1800 "${in_root[@]}" /tmp/zorvane-test/packaging/tests/in_debian.sh /tmp/zorvane-test/debs 2>&1 |
  tee "$cache/test.log" >&2) &
wait $! || status=1
# Only the packages that can still be downloaded stay in the cache.
timeout 300 "${in_root[@]}" apt-get -q autoclean >/dev/null 2>&1 || true

say "The installation test took $((SECONDS - start)) s in all; its log: $cache/test.log"
exit $status
