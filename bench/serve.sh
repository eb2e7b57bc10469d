#!/usr/bin/env bash
# Load on zorvane-serve, each figure next to its anchor, all on the loopback
# address:
#
#   single lookups, GET /v1/lookup    wrk, 64 keep-alive connections, against
#                                     nginx (nginx-light) serving a static file
#                                     of the very bytes of that answer, with the
#                                     same wrk settings, in the same run; the
#                                     runs alternate, ROUNDS of each
#   the batch endpoint                POST of 1,000,000 numbers with curl, timed
#                                     from the first byte sent to the last
#                                     received, in numbers per second; the same
#                                     through Python's http.client, which sends
#                                     the whole body first (its answer waits in
#                                     the spool): time, peak resident set, spool
#   memory                            the service's resident set, sampled every
#                                     5 s over a SOAK_SECONDS run of wrk on
#                                     single lookups with batch POSTs beside it;
#                                     then 3 s after 200 clients that posted
#                                     1 MiB each, read nothing and vanished,
#                                     against the set at rest before them
#
# nginx runs from a configuration of its own in a scratch folder, on a free
# loopback port, as the calling user (or, as root, with its workers as root
# too, so that they can read the scratch folder).
#
#   bench/serve.sh [BUILD_DIR]        (default: build)
#
# Environment:
#   SERVE_THREADS    the service's --threads and nginx's worker processes
#                    (default: the number of cores)
#   WRK_THREADS      wrk's threads (default 2)
#   WRK_SECONDS      length of each wrk run (default 10)
#   ROUNDS           wrk runs of each side (default 3); the figures are medians
#   BATCH_RUNS       timed POSTs (default 5); the figure is the median
#   SOAK_SECONDS     the memory run (default 60)
#   SERVE_GOALS      check (default): exit 1 when a goal is missed; report: only
#                    report
#   The goals, with their defaults:
#   SERVE_GOAL_NGINX_RATIO=0.5       requests/s at least this times nginx's
#   SERVE_GOAL_P99_MS=5              p99 latency of single lookups below this
#   SERVE_GOAL_BATCH_RATE=5000000    the batch endpoint, numbers/s at least
#   SERVE_GOAL_GROWTH_MB=16          resident set: its last sample at most this
#                                    much above the first after warm-up
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
threads=${SERVE_THREADS:-$(nproc)}
wrk_threads=${WRK_THREADS:-2}
wrk_seconds=${WRK_SECONDS:-10}
rounds=${ROUNDS:-3}
batch_runs=${BATCH_RUNS:-5}
soak=${SOAK_SECONDS:-60}
goals=${SERVE_GOALS:-check}
goal_ratio=${SERVE_GOAL_NGINX_RATIO:-0.5}
goal_p99=${SERVE_GOAL_P99_MS:-5}
goal_rate=${SERVE_GOAL_BATCH_RATE:-5000000}
goal_growth=${SERVE_GOAL_GROWTH_MB:-16}
[[ $goals == check || $goals == report ]] || { echo "SERVE_GOALS is check or report" >&2; exit 2; }

bin=$build/bin
serve=$bin/zorvane-serve
db=$bin/Source/Mobile_DB.dat
for tool in "$serve" "$bin/bench_batch_input" "$db"; do
  [[ -e $tool ]] || { echo "no $tool: build first" >&2; exit 1; }
done
for tool in wrk curl python3; do
  command -v $tool >/dev/null || { echo "no $tool (Debian packages wrk, curl, python3)" >&2; exit 1; }
done
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x $nginx ]] || { echo "no nginx (Debian package nginx-light)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvane-serve-bench.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The service, on a port of its own choosing.
"$serve" --db "$db" --listen 127.0.0.1:0 --threads "$threads" 2>"$work/serve.log" &
serve_pid=$!
pids+=("$serve_pid")
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/serve.log")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n ${port:-} ]] || { cat "$work/serve.log" >&2; echo "zorvane-serve did not start" >&2; exit 1; }
serve_url="http://127.0.0.1:$port/v1/lookup?number=13800138000"

# nginx, serving the service's own answer as a file.
mkdir -p "$work/www" "$work/nginx-tmp"
curl -sS --fail -o "$work/www/answer.json" "$serve_url"
answer_bytes=$(stat -c %s "$work/www/answer.json")
chmod -R a+rX "$work"
nginx_port=$(free_port)
user_line=""
[[ $(id -u) -eq 0 ]] && user_line="user root;"
cat >"$work/nginx.conf" <<EOF
$user_line
worker_processes $threads;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx-tmp;
  proxy_temp_path $work/nginx-tmp;
  fastcgi_temp_path $work/nginx-tmp;
  uwsgi_temp_path $work/nginx-tmp;
  scgi_temp_path $work/nginx-tmp;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    default_type application/json;
  }
}
EOF
"$nginx" -c "$work/nginx.conf" -e "$work/nginx-error.log" 2>>"$work/nginx-error.log" &
pids+=("$!")
nginx_url="http://127.0.0.1:$nginx_port/answer.json"
for _ in $(seq 100); do
  curl -s -o /dev/null "$nginx_url" && break
  sleep 0.1
done
cmp -s <(curl -sS "$nginx_url") "$work/www/answer.json" ||
  { cat "$work/nginx-error.log" >&2; echo "nginx did not start" >&2; exit 1; }

# One wrk run: prints "requests/s p99_ms".
run_wrk() {
  wrk -t"$wrk_threads" -c64 -d"${wrk_seconds}s" --latency "$1" >"$work/wrk.txt"
  awk '
    function ms(v) {
      if (v ~ /us$/) return v / 1000
      if (v ~ /ms$/) return v + 0
      if (v ~ /s$/) return v * 1000
      return v
    }
    /^ *99% / { p99 = ms($2) }
    /^Requests\/sec:/ { rps = $2 }
    /Non-2xx or 3xx responses|Socket errors/ { bad = 1 }
    END { if (bad || !rps) exit 1; print rps, p99 }' "$work/wrk.txt" ||
    { cat "$work/wrk.txt" >&2; echo "wrk saw errors" >&2; exit 1; }
}

median() {
  sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

serve_rps=() serve_p99=() nginx_rps=() nginx_p99=()
for ((i = 0; i < rounds; i++)); do
  # Alternating, each side first every other round.
  for side in $( ((i % 2)) && echo "serve nginx" || echo "nginx serve"); do
    if [[ $side == serve ]]; then
      result=$(run_wrk "$serve_url")
      read -r r p <<<"$result"
      serve_rps+=("$r") serve_p99+=("$p")
    else
      result=$(run_wrk "$nginx_url")
      read -r r p <<<"$result"
      nginx_rps+=("$r") nginx_p99+=("$p")
    fi
  done
done

# The batch endpoint: 1,000,000 numbers, 90% in known blocks.
count=1000000
"$bin/bench_batch_input" "$root/data/number_blocks.tsv" $count 90 20250201 >"$work/numbers.txt"
post() {
  curl -sS --fail -o "$1" -w '%{time_total}\n' --data-binary @"$work/numbers.txt" \
    -H 'Content-Type: text/plain' "http://127.0.0.1:$port/v1/lookup"
}
post "$work/records.jsonl" >/dev/null
[[ $(wc -l <"$work/records.jsonl") -eq $count ]] || { echo "batch answer incomplete" >&2; exit 1; }
rm -f "$work/records.jsonl"
batch_times=()
for ((i = 0; i < batch_runs; i++)); do batch_times+=("$(post /dev/null)"); done

# The same list through Python's http.client, which sends the whole body
# before it reads: the answer waits in the spool meanwhile. Its time, the
# service's peak resident set during the POST (the peak reset first) and
# the spool at its fullest.
client_times=()
client_peak=0
client_spool=0
for ((i = 0; i < batch_runs; i++)); do
  echo 5 >"/proc/$serve_pid/clear_refs"
  read -r seconds bytes spooled <<<"$(/usr/bin/python3 "$root/bench/serve_http_client.py" "$port" \
    "$work/numbers.txt")"
  client_times+=("$seconds")
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$serve_pid/status")
  ((hwm > client_peak)) && client_peak=$hwm
  ((spooled > client_spool)) && client_spool=$spooled
done

# Memory over a long run: single lookups at full load, batch POSTs beside.
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$serve_pid/status"; }
"$bin/bench_batch_input" "$root/data/number_blocks.tsv" 100000 90 7 >"$work/numbers-100k.txt"
wrk -t"$wrk_threads" -c64 -d"${soak}s" "$serve_url" >"$work/soak.txt" &
soak_pid=$!
(
  end=$((SECONDS + soak))
  while ((SECONDS < end)); do
    curl -sS --fail -o /dev/null --data-binary @"$work/numbers-100k.txt" \
      -H 'Content-Type: text/plain' "http://127.0.0.1:$port/v1/lookup" || exit 1
  done
) &
posts_pid=$!
samples=()
for ((t = 5; t <= soak; t += 5)); do
  sleep 5
  samples+=("$(rss_kb)")
done
wait "$soak_pid"
wait "$posts_pid" || { echo "a batch POST failed during the memory run" >&2; exit 1; }
grep -q 'Non-2xx\|Socket errors' "$work/soak.txt" && { cat "$work/soak.txt" >&2; exit 1; }

# Memory given back: 200 clients post 1 MiB of short lines each, read
# nothing of their answers and vanish with a reset; the resident set at
# rest before them, at their peak, and 3 s after they are gone (KiB).
sleep 2
read -r rest vanish_peak after <<<"$(python3 "$root/tests/serve/vanishing_clients.py" "$port" "$serve_pid")"

awk -v sr="$(printf '%s\n' "${serve_rps[@]}" | median)" \
  -v sp="$(printf '%s\n' "${serve_p99[@]}" | median)" \
  -v nr="$(printf '%s\n' "${nginx_rps[@]}" | median)" \
  -v np="$(printf '%s\n' "${nginx_p99[@]}" | median)" \
  -v bt="$(printf '%s\n' "${batch_times[@]}" | median)" \
  -v ct="$(printf '%s\n' "${client_times[@]}" | median)" -v cpeak="$client_peak" \
  -v cspool="$client_spool" \
  -v count=$count -v bytes="$answer_bytes" -v threads="$threads" -v wt="$wrk_threads" \
  -v ws="$wrk_seconds" -v rounds="$rounds" -v runs="$batch_runs" -v soak="$soak" \
  -v samples="${samples[*]}" -v rest="$rest" -v vpeak="$vanish_peak" -v after="$after" \
  -v mode="$goals" -v goal_ratio="$goal_ratio" \
  -v goal_p99="$goal_p99" -v goal_rate="$goal_rate" -v goal_growth="$goal_growth" '
  function row(what, value, anchor, ratio, goal, met) {
    printf "%-36s %18s   %-36s %9s  %-14s %s\n", what, value, anchor, ratio, goal,
      met ? "met" : "MISSED"
    if (!met) missed = 1
  }
  BEGIN {
    n = split(samples, rss, " ")
    first = rss[2] / 1024; last = rss[n] / 1024; peak = 0
    for (i = 1; i <= n; i++) if (rss[i] / 1024 > peak) peak = rss[i] / 1024
    printf "zorvane-serve --threads %d; wrk -t%d -c64 -d%ds, medians of %d runs each side;\n",
      threads, wt, ws, rounds
    printf "answer and nginx file: %d bytes; batch: median of %d POSTs of %d numbers\n\n",
      bytes, runs, count
    printf "%-36s %18s   %-36s %9s  %-14s\n", "figure", "value", "anchor", "ratio", "goal"
    row("GET /v1/lookup, requests/s", sprintf("%.0f", sr),
      sprintf("nginx, static file: %.0f", nr), sprintf("%.2f", sr / nr),
      ">= " goal_ratio, sr / nr >= goal_ratio)
    row("GET /v1/lookup, p99 latency", sprintf("%.2f ms", sp),
      sprintf("nginx: %.2f ms", np), sprintf("%.2f", sp / np), "< " goal_p99 " ms",
      sp < goal_p99)
    row("POST /v1/lookup, 1M numbers", sprintf("%.1f ms, %.2f M/s", bt * 1000, count / bt / 1e6),
      "goal", sprintf("%.2f", count / bt / goal_rate), ">= " goal_rate / 1e6 " M/s",
      count / bt >= goal_rate)
    row("POST 1M numbers, http.client", sprintf("%.1f ms, %.2f M/s", ct * 1000, count / ct / 1e6),
      sprintf("curl: %.2f M/s", count / bt / 1e6), sprintf("%.2f", bt / ct), "whole answer", 1)
    printf "%-36s %18s   %-36s\n", "  its peak resident set, spool",
      sprintf("%.1f MiB", cpeak / 1024), sprintf("spool at its fullest %.1f MiB", cspool / 1048576)
    row("resident set over " soak " s", sprintf("%.1f -> %.1f MiB", first, last),
      sprintf("peak %.1f MiB", peak), sprintf("%+.1f", last - first),
      "<= +" goal_growth " MiB", last - first <= goal_growth)
    row("200 clients post 1 MiB, vanish", sprintf("%.1f MiB 3 s after", after / 1024),
      sprintf("at rest %.1f, their peak %.1f MiB", rest / 1024, vpeak / 1024),
      sprintf("%.2f", after / rest), "<= 2x at rest", after <= 2 * rest)
    printf "\nresident set every 5 s (MiB):"
    for (i = 1; i <= n; i++) printf " %.1f", rss[i] / 1024
    printf "\n"
    if (missed && mode == "report") print "goals reported only (SERVE_GOALS=report)"
    exit missed && mode == "check"
  }'
