#!/usr/bin/env bash
# One service instance kept alive for a long time with one report request
# every INTERVAL seconds: longer than the pool's 60 s expiry, so the pool
# sweeps its idle attachment between requests and every request opens a fresh
# one. Every request must answer 200 with a PDF.
#   bench/soak/pool-expiry.sh embedded|tcp [BUILD_DIR] [MINUTES] [INTERVAL]
# (defaults: build, 15 minutes, 200 s). The default interval also leaves the
# embedded engine without any attachment for over a minute (the sweep closes
# the idle one 60 to 120 s after the request), the time after which the
# client library unloads an engine plugin nobody holds; 70 s never does. "tcp" uses the server that
# scripts/firebird-server started when its CORVEXA_FB_SERVER_* variables are
# set, else starts a private one on FB_PORT (default 43060) and stops it after.
# Prints one line per request and a summary; exits 1 when any request failed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
MODE="${1:?embedded or tcp}"
BUILD_DIR="$(cd "${2:-$ROOT/build}" && pwd)"
MINUTES="${3:-15}"
INTERVAL="${4:-200}"
STAGE="$BUILD_DIR/stage/reports"
[[ $MODE == embedded || $MODE == tcp ]] || { echo "mode: embedded or tcp" >&2; exit 2; }

. "$ROOT/bench/lib.sh"
WORK="$(mktemp -d /tmp/corvexa-soak-$MODE.XXXXXX)"
cleanup() {
  bench_stop
  [[ -n ${OWN_SERVER:-} ]] && "$ROOT/scripts/firebird-server" stop "$WORK/fb" >/dev/null 2>&1 || true
  [[ -n "${KEEP:-}" ]] || rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/data"
bench_install "$WORK/root" "$STAGE" corvexa-suite-standin corvexa-demo-db
DATABASE="$WORK/data/soak.fdb"
"$WORK/root/reports/corvexa-demo-db" create "$DATABASE" --processes 2000 --seed 3 >/dev/null 2>&1

if [[ $MODE == tcp ]]; then
  # A server already started with scripts/firebird-server (its variables set) is used as is.
  if [[ -z ${CORVEXA_FB_SERVER_PORT:-} ]]; then
    eval "$("$ROOT/scripts/firebird-server" start "${FB_PORT:-43060}" "$WORK/fb")"
    OWN_SERVER=1
  fi
  SERVER=127.0.0.1 PORT_DB=$CORVEXA_FB_SERVER_PORT PASSWORD=$CORVEXA_FB_SERVER_PASSWORD
else
  SERVER="" PORT_DB=3050 PASSWORD=masterkey
fi

bench_start_standin "$WORK/root/reports" "$WORK"
bench_write_setup "$WORK/root" "$DATABASE" "$SERVER" "$PORT_DB" "$PASSWORD"
bench_start_service "$WORK/root" "$WORK/service.out" --threads 4
TOKEN="$(bench_token soak)"
URL="http://127.0.0.1:$PORT/analises/assuntos/-1"

echo "soak $MODE: one request every $INTERVAL s for $MINUTES minutes (pid $SERVICE_PID, $URL)"
start=$(date +%s) end=$(( $(date +%s) + MINUTES * 60 )) total=0 failed=0
while :; do
  now=$(date +%s)
  status="$(curl -s -o "$WORK/answer" -w '%{http_code} %{time_total}' -H "Authorization: Bearer $TOKEN" "$URL" || echo "000 0")"
  code=${status%% *}
  total=$((total + 1))
  if [[ $code == 200 ]] && [[ "$(head -c 4 "$WORK/answer")" == "%PDF" ]]; then
    verdict=ok
  else
    verdict="FAILED: $(head -c 300 "$WORK/answer" | tr -d '\r\n')"
    failed=$((failed + 1))
  fi
  attachments=""
  if [[ $MODE == tcp ]]; then
    # The service's attachments on the server right after the request: a new
    # id each time shows the pool had closed the previous one.
    attachments="attachments [$(printf '%s\n' "set heading off;" \
      "select cast(list(mon\$attachment_id) as varchar(200)) from mon\$attachments where mon\$attachment_id <> current_connection and mon\$remote_process containing 'corvexa-reports';" |
      isql-fb -q -user SYSDBA -password "$PASSWORD" "$SERVER/$PORT_DB:$DATABASE" 2>&1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')]"
  fi
  printf '%s  t=%4ds  %s %ss  %s %s\n' "$(date -u +%H:%M:%S)" $((now - start)) "$code" "${status#* }" "$verdict" "$attachments"
  (( $(date +%s) < end )) || break
  sleep "$INTERVAL"
done
ping="$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$PORT/ping" || true)"
echo "soak $MODE: $total requests over $(( ($(date +%s) - start) / 60 )) min, $failed failed; /ping $ping;" \
     "service memory $(awk '/VmRSS/ {print $2 " kB"}' "/proc/$SERVICE_PID/status")"
(( failed == 0 ))
