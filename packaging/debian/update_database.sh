# zorvane_update_database TOOL PRISTINE TARGET
#
# Puts the packaged database PRISTINE at TARGET when TARGET holds none, an
# older one, or one that TOOL (zorvane-db) cannot read or verify; a database
# of the same or a later data version, or of an unknown age, is kept. Data
# versions are dates, YYYY-MM-DD (or YYYY-MM), so comparing them as strings
# compares them as dates. A damaged file is kept aside, never deleted.
# Written for /bin/sh: the package's postinst carries it.

zorvane_data_version() {
  "$1" info "$2" 2>/dev/null | sed -n 's/^data version: //p'
}

zorvane_is_date() {
  case $1 in
    [0-9][0-9][0-9][0-9]-[0-1][0-9] | [0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]) return 0 ;;
    *) return 1 ;;
  esac
}

zorvane_update_database() {
  zu_tool=$1
  zu_pristine=$2
  zu_target=$3
  zu_new=$(zorvane_data_version "$zu_tool" "$zu_pristine")
  if [ -z "$zu_new" ]; then
    echo "zorvane: cannot read the packaged database $zu_pristine" >&2
    return 1
  fi
  if [ -e "$zu_target" ] || [ -L "$zu_target" ]; then
    zu_old=$(zorvane_data_version "$zu_tool" "$zu_target")
    if [ -z "$zu_old" ] || ! "$zu_tool" verify "$zu_target" >/dev/null 2>&1; then
      zu_aside=$zu_target.damaged-$(date -u +%Y%m%d%H%M%S)
      mv "$zu_target" "$zu_aside"
      echo "zorvane: $zu_target could not be read or verified; kept as $zu_aside"
    elif ! zorvane_is_date "$zu_old"; then
      echo "zorvane: kept $zu_target (data version $zu_old, not a date, so its age is unknown);"
      echo "zorvane: the package's data version $zu_new is in $zu_pristine"
      return 0
    elif ! expr "x$zu_old" \< "x$zu_new" >/dev/null; then
      # The same or a later data version: an administrator's update stays.
      return 0
    else
      echo "zorvane: replacing $zu_target (data version $zu_old) by the packaged $zu_new"
    fi
  fi
  # Copied beside the target and renamed over it, so that no program ever
  # opens a half-written file.
  zu_dir=$(dirname "$zu_target")
  mkdir -p "$zu_dir"
  cp "$zu_pristine" "$zu_dir/.Mobile_DB.dat.dpkg-new"
  chmod 644 "$zu_dir/.Mobile_DB.dat.dpkg-new"
  mv -f "$zu_dir/.Mobile_DB.dat.dpkg-new" "$zu_target"
}
