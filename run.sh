#!/usr/bin/env bash
# Installs what is missing, builds Zorvane where needed and opens its window.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

install_missing $PACKAGES_BUILD
# A folder of its own: the test builds (build/) have other options, and
# sharing one folder would reconfigure it at every switch.
configure_and_build "$ZORVANE_ROOT/build-run" -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=OFF

# Without a display the program says so in one line and points to
# build-run/bin/zorvane-lookup, the same lookup on the command line.
exec "$ZORVANE_ROOT/build-run/bin/zorvane" "$@"
