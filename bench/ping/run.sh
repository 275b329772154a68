#!/usr/bin/env bash
# GET /ping throughput and latency with wrk at 1, 8 and 64 connections, side by
# side with nginx serving the same JSON document from a static file (when nginx
# is installed) and, when BASELINE names a folder holding another build's
# corvexa-reports and libcorvexa_reports.so, with that build in the same run.
#   [BASELINE=folder] bench/ping/run.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
SECONDS_EACH="${2:-10}"
command -v wrk >/dev/null || { echo "install wrk (apt-get install wrk; nginx too for its rows)"; exit 1; }

. "$ROOT/bench/lib.sh"
WORK="$(mktemp -d /tmp/corvexa-ping-bench.XXXXXX)"
cleanup() {
  [[ -n "${SERVICE_PID:-}" ]] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null || true
  [[ -n "${BASELINE_PID:-}" ]] && kill "$BASELINE_PID" 2>/dev/null && wait "$BASELINE_PID" 2>/dev/null || true
  [[ -f "$WORK/nginx.pid" ]] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# The service in an installation folder of its own.
bench_install "$WORK/root" "$BUILD_DIR/stage/reports"
echo '{"urlBase": "http://127.0.0.1:9/"}' > "$WORK/root/files/setup.json"
bench_start_service "$WORK/root" "$WORK/service.out" --threads 128
SERVICE_PORT="$PORT"
curl -s "http://127.0.0.1:$SERVICE_PORT/ping" > "$WORK/ping.json"
TARGETS=("corvexa:$SERVICE_PORT")

# The other build, in an installation folder of its own.
if [[ -n "${BASELINE:-}" ]]; then
  bench_install "$WORK/base" "$BASELINE"
  cp "$WORK/root/files/setup.json" "$WORK/base/files/"
  SERVICE_OF_BUILD="$SERVICE_PID"
  bench_start_service "$WORK/base" "$WORK/baseline.out" --threads 128
  BASELINE_PID="$SERVICE_PID" SERVICE_PID="$SERVICE_OF_BUILD"
  TARGETS+=("baseline:$PORT")
fi

# nginx with the same document, two workers like the machine's two cores.
if command -v nginx >/dev/null; then
NGINX_PORT=$((SERVICE_PORT + 1))
mkdir -p "$WORK/www" "$WORK/nginx-tmp"
cp "$WORK/ping.json" "$WORK/www/ping"
cat > "$WORK/nginx.conf" <<CONF
user root root;
worker_processes 2;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx-tmp; proxy_temp_path $WORK/nginx-tmp;
  fastcgi_temp_path $WORK/nginx-tmp; uwsgi_temp_path $WORK/nginx-tmp; scgi_temp_path $WORK/nginx-tmp;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    location = /ping { root $WORK/www; default_type application/json; }
  }
}
CONF
nginx -c "$WORK/nginx.conf"
sleep 0.3
TARGETS+=("nginx:$NGINX_PORT")
fi

printf "%-8s %6s %12s %9s %9s %9s\n" server conns "requests/s" "p50 ms" "p90 ms" "p99 ms"
for conns in 1 8 64; do
  threads=$(( conns < 2 ? 1 : 2 ))
  for target in "${TARGETS[@]}"; do
    name="${target%%:*}"; port="${target##*:}"
    out="$(wrk -t"$threads" -c"$conns" -d"${SECONDS_EACH}s" --latency "http://127.0.0.1:$port/ping")"
    rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
    p50="$(awk '$1=="50%" {print $2}' <<<"$out" | bench_to_ms 3)"
    p90="$(awk '$1=="90%" {print $2}' <<<"$out" | bench_to_ms 3)"
    p99="$(awk '$1=="99%" {print $2}' <<<"$out" | bench_to_ms 3)"
    errors="$(grep -E 'Non-2xx|Socket errors' <<<"$out" || true)"
    printf "%-8s %6s %12s %9s %9s %9s %s\n" "$name" "$conns" "$rps" "$p50" "$p90" "$p99" "$errors"
  done
done
