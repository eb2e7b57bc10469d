#!/bin/bash
# The installed service on a free loopback port: healthy once started, a
# lookup answered from the installed database, and SIGTERM ends it with
# status 0.
set -u
serve=/usr/sbin/zorvane-serve
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  sed 's/^/  zorvane-serve: /' "$work/log"
  exit 1
}

source "$(dirname "$0")/../../tests/support/x_session.sh"  # wait_for

# Port 0: the service takes a free port and names it in its log.
"$serve" --listen 127.0.0.1:0 >"$work/log" 2>&1 &
pid=$!
port_named() {
  local named
  named=$(grep -E -o '127\.0\.0\.1:[1-9][0-9]*' "$work/log" | head -n1)
  [ -n "$named" ] && echo "${named#*:}"
}
wait_for 20 port_named >/dev/null || fail "it named no port it listens on"
port=$(port_named)

# get PATH [FIELD]: the status and the body, or the JSON body's FIELD.
get() {
  python3 -c '
import json, sys, urllib.request
with urllib.request.urlopen("http://127.0.0.1:%s%s" % (sys.argv[1], sys.argv[2]), timeout=10) as r:
    body = r.read().decode()
    print(r.status, json.loads(body)[sys.argv[3]] if len(sys.argv) > 3 else body)' "$port" "$@" 2>&1
}
healthy() { get /healthz | grep -q '^200'; }
wait_for 20 healthy || fail "GET /healthz: $(get /healthz)"
out=$(get '/v1/lookup?number=13800138000' carrier)
[ "$out" = "200 中国移动" ] || fail "GET /v1/lookup: $out"

kill -TERM "$pid"
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 20 ended || fail "it did not end after SIGTERM"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "ok: zorvane-serve answers from the installed database and stops on SIGTERM"
