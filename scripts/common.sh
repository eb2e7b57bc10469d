# Shared by run.sh, test.sh and the other scripts: install what is missing,
# configure, build. Sourced, not run.

ZORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages by purpose.
PACKAGES_BUILD="g++ cmake ninja-build pkgconf libsqlite3-dev libssl-dev qt6-base-dev libgl-dev
  librsvg2-bin fonts-wqy-microhei pybind11-dev python3-dev libboost-dev libcli11-dev"
# scdoc makes the test build render the manual pages, so that a page it
# refuses fails the tests, not only the packaging.
PACKAGES_TEST="googletest libgtest-dev libgmock-dev libbenchmark-dev sqlite3 xvfb xdotool xclip
  valgrind python3 curl python3-numpy python3-pandas python3-dask scdoc
  chromium chromium-driver python3-selenium python3-jsonschema python3-requests nodejs"
PACKAGES_FUZZ="clang libclang-rt-14-dev"
PACKAGES_LINT="clang-tidy cppcheck clang-format"
PACKAGES_BENCH="libphonenumber-dev libicu-dev hyperfine time python3-phonenumbers python3-pandas wrk
  nginx-light curl"
PACKAGES_SCREENSHOT="xvfb openbox xdotool x11-utils imagemagick"
# The Debian packages (scripts/package.sh): the manual pages' tool, the
# packaging and its checks, and debootstrap for the installation test.
PACKAGES_PACKAGE="scdoc dpkg-dev file lintian desktop-file-utils appstream debootstrap wget"

# The Windows build (scripts/windows.sh): mingw-w64, Wine to run what it
# makes, SQLite's source package unpacked (dpkg-dev) and made into its
# one-file form (tcl), GoogleTest's sources, NSIS for the installer.
PACKAGES_WINDOWS="g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev tcl make googletest libcli11-dev
  nsis xvfb xdotool fonts-wqy-microhei fonts-wine"

# The builds under the sanitizers (ASan with UBSan, TSan, the fuzz targets):
# -O1, as the sanitizers' and libFuzzer's own documentation advise, and
# -g1, the line tables, which is all a report's stack needs. They compile in
# less than half the time of RelWithDebInfo's -O2 -g, which CI feels most.
SANITIZER_BUILD_TYPE=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

say() { printf '%s\n' "$*" >&2; }

# Installs, non-interactively, those of the named packages that are missing.
# As root directly, otherwise through sudo; waits for another apt or dpkg
# that holds the lock instead of failing at once.
install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "Installing: ${missing[*]}"
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      say "These Debian packages are missing and this is neither root nor a user with sudo:"
      say "  ${missing[*]}"
      say "Install them as root (apt-get install ${missing[*]}) and run this again."
      return 1
    fi
    # sudo drops the caller's environment: pass the setting on explicitly.
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
  fi
  local apt=(apt-get -q -o DPkg::Lock::Timeout=600)
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" "${apt[@]}" update >&2
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" "${apt[@]}" install -y --no-install-recommends \
    "${missing[@]}" >&2
}

# as_build_user COMMAND...: runs the command as the user who called sudo, so
# that the build folders are not left to root; the build's flags go along.
as_build_user() {
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    sudo -u "$SUDO_USER" --preserve-env=CFLAGS,CXXFLAGS,LDFLAGS,SOURCE_DATE_EPOCH -- "$@"
  else
    "$@"
  fi
}

# configure_and_build BUILD_DIR [--target TARGET] [cmake options...]
# Builds everything, or only TARGET and what it needs.
configure_and_build() {
  local dir=$1 target=()
  shift
  if [ "${1:-}" = --target ]; then
    target=(--target "$2")
    shift 2
  fi
  as_build_user cmake -S "$ZORVANE_ROOT" -B "$dir" -G Ninja "$@" >&2 &&
    as_build_user cmake --build "$dir" -j "$(nproc)" "${target[@]}" >&2
}
