#!/usr/bin/env bash
# The manual pages and the bash completions name the very options that each
# program's --help names, no more and no fewer; zorvane-db's pages name its
# commands, zorvane-serve's its endpoints. So neither drifts from the program.
#   pages_match_help.sh MAN_DIR COMPLETIONS_DIR PROGRAM...
# MAN_DIR holds the pages' sources, NAME.SECTION.scd, where an option is
# documented by a line that begins with it: *--name* ...
set -uo pipefail
man_dir=$1
completions=$2
shift 2

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The options a help text defines: those of its usage lines, and those that
# begin an indented line of the option list (the option, perhaps its value,
# then a wide gap or the line's end). Options named inside a sentence, such as
# another program's, are not.
help_options() {
  local name=$1
  grep -E -e "^(Usage: +| +)$name " -e '^[[:space:]]+--[a-z][a-z0-9-]*( [^ ]+)?( {2,}|$)' |
    sed -E "s/^([[:space:]]+--[a-z][a-z0-9-]*).*/\1/" |
    grep -E -o -- '--[a-z][a-z0-9-]*' | sort -u
}

# The options a page documents.
page_options() { grep -E -o '^\*--[a-z][a-z0-9-]*' "$1" | tr -d '*' | sort -u; }

completion_options() { grep -E -o -- '--[a-z][a-z0-9-]*' "$1" | sort -u; }

# compare WHAT EXPECTED ACTUAL: both sorted lists of names.
compare() {
  local missing extra
  missing=$(comm -23 <(printf '%s\n' "$2") <(printf '%s\n' "$3") | paste -sd' ')
  extra=$(comm -13 <(printf '%s\n' "$2") <(printf '%s\n' "$3") | paste -sd' ')
  [ -z "$missing" ] || fail "$1 lacks: $missing"
  [ -z "$extra" ] || fail "$1 names what --help does not: $extra"
}

for program in "$@"; do
  name=$(basename "$program")
  page=$(find "$man_dir" -maxdepth 1 -name "$name.[18].scd" | head -n1)
  [ -n "$page" ] || {
    fail "no manual page for $name in $man_dir"
    continue
  }
  case $name in
    zorvane-lookup) helps=$("$program" --help && "$program" --batch --help) ;;
    zorvane-db)
      commands=$("$program" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p')
      [ -n "$commands" ] || fail "zorvane-db --help lists no commands"
      helps=$("$program" --help)
      for command in $commands; do
        helps+=$'\n'$("$program" "$command" --help)
        grep -q -E "^\*$command\*" "$page" || fail "$page does not document the command $command"
        grep -q -E "commands='([a-z-]+ )*$command( [a-z-]+)*'" "$completions/$name" ||
          fail "$completions/$name does not complete the command $command"
      done
      ;;
    *) helps=$("$program" --help) ;;
  esac
  [ -n "$helps" ] || {
    fail "$name --help printed nothing"
    continue
  }
  # --help is an option of each, since it gave the text.
  expected=$( (printf '%s\n' "$helps" | help_options "$name" && echo --help) | sort -u)
  [ -n "$expected" ] || fail "found no options in $name --help"
  compare "$page" "$expected" "$(page_options "$page")"
  compare "$completions/$name" "$expected" "$(completion_options "$completions/$name")"

  # The service's endpoints.
  for path in $(printf '%s\n' "$helps" | grep -E -o '(GET|POST) /[a-z0-9/]*' | cut -d' ' -f2 | sort -u); do
    grep -q -F -- "$path" "$page" || fail "$page does not name the endpoint $path"
  done
done
[ $failed -eq 0 ] && echo "ok: the pages and completions of $* name what --help names"
exit $failed
