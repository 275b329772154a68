#!/usr/bin/env bash
# Failure drills and scale-out of several instances behind nginx, on loopback:
#
#   1. scale-out: requests per second of a one-page summary report with 1, 2
#      and 3 instances behind nginx, side by side;
#   2. kill: a mixed report load on three instances; one instance is killed
#      (SIGKILL) and started again mid-run; errors and throughput per phase;
#   3. database restart: the Firebird server is stopped and started again
#      mid-run; which requests fail, and whether the service recovers without
#      being restarted;
#   4. soak (SOAK_SECONDS, default 0 = skipped; 3600 for the full drill;
#      SOAK_CONNECTIONS, default 8): the
#      mixed load on one instance, resident memory and open descriptors
#      sampled every minute.
#
#   bench/drills/run.sh [BUILD_DIR] [PROCESSES] [SECONDS]
# Needs nginx, wrk and the Firebird server package (scripts/setup installs the
# last). Everything listens on 127.0.0.1 only.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
PROCESSES="${2:-10000}"
PHASE_SECONDS="${3:-10}"
SOAK_SECONDS="${SOAK_SECONDS:-0}"
STAGE="$BUILD_DIR/stage/reports"
for tool in nginx wrk curl; do
  command -v "$tool" >/dev/null || { echo "drills: install $tool (apt-get install nginx wrk curl)"; exit 1; }
done

. "$ROOT/bench/lib.sh"
WORK="$(mktemp -d /tmp/corvexa-drills.XXXXXX)"
FB_PORT="${DRILL_FB_PORT:-43070}"
BASE_PORT="${DRILL_BASE_PORT:-18180}"
NGINX_PORT=$((BASE_PORT))
INSTANCE_PORTS=($((BASE_PORT + 1)) $((BASE_PORT + 2)) $((BASE_PORT + 3)))
declare -A INSTANCE_PID=()

cleanup() {
  for port in "${!INSTANCE_PID[@]}"; do kill "${INSTANCE_PID[$port]}" 2>/dev/null || true; done
  [[ -f "$WORK/nginx/nginx.pid" ]] && kill "$(cat "$WORK/nginx/nginx.pid")" 2>/dev/null || true
  [[ -n "${STANDIN_PID:-}" ]] && kill "$STANDIN_PID" 2>/dev/null || true
  "$ROOT/scripts/firebird-server" stop "$WORK/fb" >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- the database on a private Firebird server --------------------------------
SOURCE_DB="$BUILD_DIR/bench-data/demo-$PROCESSES.fdb"
bench_demo_database "$SOURCE_DB" "$PROCESSES" "$STAGE"
cp "$SOURCE_DB" "$WORK/drill.fdb"
eval "$("$ROOT/scripts/firebird-server" start "$FB_PORT" "$WORK/fb")"

# --- one installation shared by the instances, and the suite stand-in ----------
bench_install "$WORK/suite" "$STAGE" corvexa-suite-standin
bench_start_standin "$WORK/suite/reports" "$WORK"
bench_write_setup "$WORK/suite" "$WORK/drill.fdb" 127.0.0.1 "$FB_PORT" "$CORVEXA_FB_SERVER_PASSWORD"
export DRILL_TOKEN
DRILL_TOKEN="$(bench_token drill)"

start_instance() {
  local port=$1
  "$WORK/suite/reports/corvexa-reports" --port "$port" --threads 16 > "$WORK/instance-$port.out" 2>&1 &
  INSTANCE_PID[$port]=$!
  for _ in $(seq 100); do grep -q listening "$WORK/instance-$port.out" 2>/dev/null && return; sleep 0.05; done
  echo "drills: instance on $port did not start"; cat "$WORK/instance-$port.out"; exit 1
}
kill_instance() {
  local port=$1 signal=${2:-TERM}
  kill "-$signal" "${INSTANCE_PID[$port]}" 2>/dev/null || true
  wait "${INSTANCE_PID[$port]}" 2>/dev/null || true  # (the shell reports the kill)
  unset "INSTANCE_PID[$port]"
}

# --- nginx with the site of deploy/, its instance list and port replaced -------
mkdir -p "$WORK/nginx/logs"
nginx_with() {  # nginx_with PORT... : (re)writes the site for these instances and (re)loads it
  local servers="" port
  for port in "$@"; do servers+="    server 127.0.0.1:$port max_fails=3 fail_timeout=10s;\n"; done
  sed -e "/^    server 127.0.0.1:808[0-9]/d" \
      -e "s|^    keepalive 32;|$servers    keepalive 32;|" \
      -e "s|listen 80;|listen 127.0.0.1:$NGINX_PORT;|" -e "/listen \[::\]:80;/d" \
      "$ROOT/deploy/nginx-corvexa-reports.conf" > "$WORK/nginx/site.conf"
  cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/body; proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi; uwsgi_temp_path $WORK/nginx/uwsgi; scgi_temp_path $WORK/nginx/scgi;
  include $WORK/nginx/site.conf;
}
CONF
  if [[ -f "$WORK/nginx/nginx.pid" ]] && kill -0 "$(cat "$WORK/nginx/nginx.pid")" 2>/dev/null; then
    nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -s reload 2>/dev/null
    sleep 0.5
  else
    nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf"
  fi
}

rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
fds() { ls "/proc/$1/fd" | wc -l; }
load() {  # load SECONDS CONNECTIONS PORT -> wrk summary line with statuses
  wrk -t2 -c"$2" -d"$1s" --timeout 10s -s "$ROOT/bench/drills/mixed.lua" "http://127.0.0.1:$3/" 2>&1 |
    awk '/Requests\/sec/ {rps=$2} /^statuses/ {st=$0} END {printf "%8s req/s  %s\n", rps, st}'
}

for port in "${INSTANCE_PORTS[@]}"; do start_instance "$port"; done
nginx_with "${INSTANCE_PORTS[@]}"
curl -sf "http://127.0.0.1:$NGINX_PORT/ping" > /dev/null || { echo "drills: nginx does not answer"; exit 1; }
echo "database: $PROCESSES processes on a Firebird server (127.0.0.1:$FB_PORT); instances ${INSTANCE_PORTS[*]} behind nginx :$NGINX_PORT"
echo "cores: $(nproc)   load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- 1. scale-out ----------------------------------------------------------------
echo
echo "1. scale-out: /analises/situacoes/-1 (one page, narrowed to 300 processes), 16 connections, ${PHASE_SECONDS}s each"
URL="http://127.0.0.1:$NGINX_PORT/analises/situacoes/-1?fields=cvx.id_cvx,le,300"
curl -sf -H "Authorization: Bearer $DRILL_TOKEN" -o "$WORK/one.pdf" "$URL" || { echo "drills: the report failed"; exit 1; }
for count in 1 2 3; do
  nginx_with "${INSTANCE_PORTS[@]:0:$count}"
  out="$(wrk -t2 -c16 -d"${PHASE_SECONDS}s" --timeout 10s --latency -H "Authorization: Bearer $DRILL_TOKEN" "$URL")"
  printf "   %d instance(s): %8s req/s  p50 %s  p99 %s  %s\n" "$count" "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" \
    "$(awk '$1=="50%" {print $2}' <<<"$out")" "$(awk '$1=="99%" {print $2}' <<<"$out")" \
    "$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr -s ' ' | tr '\n' ' ' || true)"
done
# Where the time of one request goes, seen by a client beside the load.
curl -s -o /dev/null -H "Authorization: Bearer $DRILL_TOKEN" \
  -w "   one request through nginx: connect %{time_connect}s, first byte %{time_starttransfer}s, total %{time_total}s\n" "$URL"
curl -s -o /dev/null -H "Authorization: Bearer $DRILL_TOKEN" \
  -w "   the same straight to an instance: first byte %{time_starttransfer}s, total %{time_total}s\n" \
  "http://127.0.0.1:${INSTANCE_PORTS[0]}/analises/situacoes/-1?fields=cvx.id_cvx,le,300"

# --- 2. one instance killed and started again -----------------------------------
echo
echo "2. kill: mixed load on 3 instances, 16 connections; instance ${INSTANCE_PORTS[1]} killed (SIGKILL) at the start of phase b, started again at its end"
nginx_with "${INSTANCE_PORTS[@]}"
echo "   a. before:   $(load "$PHASE_SECONDS" 16 "$NGINX_PORT")"
( sleep 1; kill_instance "${INSTANCE_PORTS[1]}" KILL ) &
KILLER=$!
echo "   b. killed:   $(load "$PHASE_SECONDS" 16 "$NGINX_PORT")"
wait "$KILLER" || true
unset "INSTANCE_PID[${INSTANCE_PORTS[1]}]"
start_instance "${INSTANCE_PORTS[1]}"
echo "   c. restarted: $(load "$PHASE_SECONDS" 16 "$NGINX_PORT")"

# --- 3. the database server restarted ---------------------------------------------
echo
echo "3. database restart: mixed load on 3 instances; the Firebird server stopped 2 s into a run of $((PHASE_SECONDS * 3)) s and started 2 s after it ended"
RUN_START=$(date +%s.%N)
(
  sleep 2
  echo "stopping $(echo "$(date +%s.%N) - $RUN_START" | bc)" > "$WORK/restart.times"
  "$ROOT/scripts/firebird-server" stop "$WORK/fb" >/dev/null
  echo "stopped $(echo "$(date +%s.%N) - $RUN_START" | bc)" >> "$WORK/restart.times"
  sleep 2
  "$ROOT/scripts/firebird-server" start "$FB_PORT" "$WORK/fb" >/dev/null
  echo "accepting $(echo "$(date +%s.%N) - $RUN_START" | bc)" >> "$WORK/restart.times"
) &
RESTARTER=$!
echo "   during:      $(load "$((PHASE_SECONDS * 3))" 16 "$NGINX_PORT")"
wait "$RESTARTER"
printf "   server stop asked at %.1fs, ended at %.1fs, accepting connections again at %.1fs of the run\n" \
  "$(awk '/stopping/ {print $2}' "$WORK/restart.times")" "$(awk '/stopped/ {print $2}' "$WORK/restart.times")" "$(awk '/accepting/ {print $2}' "$WORK/restart.times")"
echo "   afterwards:  $(load "$PHASE_SECONDS" 16 "$NGINX_PORT")"
ok=0
for _ in $(seq 20); do
  curl -sf -o /dev/null -H "Authorization: Bearer $DRILL_TOKEN" "$URL" && ok=$((ok + 1))
done
echo "   then 20 single requests: $ok answered 200 (no instance was restarted)"

# --- 4. soak ------------------------------------------------------------------------
if (( SOAK_SECONDS > 0 )); then
  echo
  port="${INSTANCE_PORTS[0]}"
  pid="${INSTANCE_PID[$port]}"
  echo "4. soak: mixed load on instance $port alone for ${SOAK_SECONDS}s, ${SOAK_CONNECTIONS:-8} connections"
  load 30 8 "$port" > /dev/null   # warm-up
  echo "   after warm-up: rss $(rss_kb "$pid") kB, descriptors $(fds "$pid")"
  wrk -t2 -c"${SOAK_CONNECTIONS:-8}" -d"${SOAK_SECONDS}s" --timeout 10s -s "$ROOT/bench/drills/mixed.lua" "http://127.0.0.1:$port/" > "$WORK/soak.out" 2>&1 &
  SOAKER=$!
  while kill -0 "$SOAKER" 2>/dev/null; do
    sleep 60
    kill -0 "$SOAKER" 2>/dev/null && echo "   $(date +%H:%M:%S) rss $(rss_kb "$pid") kB, descriptors $(fds "$pid")"
  done
  wait "$SOAKER" || true
  sleep 6   # let kept-alive connections time out
  echo "   end: $(awk '/Requests\/sec/ {print $2 " req/s"} /^statuses/ {print}' "$WORK/soak.out" | tr '\n' ' ')"
  echo "   after the load: rss $(rss_kb "$pid") kB, descriptors $(fds "$pid")"
fi
