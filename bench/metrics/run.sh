#!/usr/bin/env bash
# The metrics listener during a load run: one instance with --metrics, the
# summary reports of the drills' mixed load (wrk, bench/drills/mixed.lua
# without its /ping share) and, beside it, an exact number of GET /ping sent
# with curl. Prints the counters as they move (a scrape every 2 s while wrk
# runs) and, at the end, the requests each client sent next to the count of
# the latency histogram of their route template.
#
#   bench/metrics/run.sh [BUILD_DIR] [PROCESSES] [SECONDS] [PINGS]
# Needs wrk and curl. Everything listens on 127.0.0.1 only; the database is
# opened embedded (no Firebird server needed).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
PROCESSES="${2:-10000}"
LOAD_SECONDS="${3:-20}"
PINGS="${4:-3000}"
STAGE="$BUILD_DIR/stage/reports"
for tool in wrk curl; do
  command -v "$tool" >/dev/null || { echo "metrics bench: install $tool (apt-get install wrk curl)"; exit 1; }
done

. "$ROOT/bench/lib.sh"
WORK="$(mktemp -d /tmp/corvexa-metrics-bench.XXXXXX)"
trap 'bench_stop; rm -rf "$WORK"' EXIT

# --- the demo database (cached), the suite stand-in and one instance ---------
SOURCE_DB="$BUILD_DIR/bench-data/demo-$PROCESSES.fdb"
bench_demo_database "$SOURCE_DB" "$PROCESSES" "$STAGE"
cp "$SOURCE_DB" "$WORK/metrics.fdb"

bench_install "$WORK/suite" "$STAGE" corvexa-suite-standin
bench_start_standin "$WORK/suite/reports" "$WORK"
bench_write_setup "$WORK/suite" "$WORK/metrics.fdb"
export DRILL_TOKEN
DRILL_TOKEN="$(bench_token metrics)"

"$WORK/suite/reports/corvexa-reports" --port 0 --threads 16 --metrics 0 > "$WORK/service.out" 2>&1 &
SERVICE_PID=$!
for _ in $(seq 100); do grep -q "metrics on port" "$WORK/service.out" 2>/dev/null && break; sleep 0.05; done
PORT="$(sed -n 's/.*listening on .*:\([0-9]*\)\/$/\1/p' "$WORK/service.out")"
METRICS="http://127.0.0.1:$(sed -n 's/.*metrics on port \([0-9]*\).*/\1/p' "$WORK/service.out")/metrics"
[[ -n "$PORT" ]] || { echo "metrics bench: the service did not start"; cat "$WORK/service.out"; exit 1; }
curl -sf -o /dev/null -H "Authorization: Bearer $DRILL_TOKEN" "http://127.0.0.1:$PORT/analises/situacoes/-1" ||
  { echo "metrics bench: the report failed"; exit 1; }

# value SCRAPE_FILE SERIES -> the sample's value (0 when absent)
value() { awk -v s="$2" 'index($0, s " ") == 1 {v = $NF} END {printf "%d", v + 0}' "$1"; }
# the sum of a family's samples whose labels contain a text
sum_of() { awk -v f="$2" -v l="$3" 'index($0, f "{") == 1 && index($0, l) {v += $NF} END {printf "%d", v + 0}' "$1"; }
PING_COUNT='corvexa_http_request_duration_seconds_count{route="/ping"}'

curl -s "$METRICS" > "$WORK/scrape-0"
echo "instance :$PORT, metrics $METRICS; $PROCESSES processes (embedded); cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "load: wrk -c8 ${LOAD_SECONDS}s, seven summary reports (bench/drills/mixed.lua without /ping); beside it $PINGS GET /ping with curl"
echo
printf "%5s %10s %10s %12s %6s %6s %9s %9s %8s\n" "t(s)" "requests" "/ping" "report-sql-n" "busy" "queue" "pool-used" "pool-idle" "rss-MB"

MIXED_WITHOUT_PING=1 wrk -t2 -c8 -d"${LOAD_SECONDS}s" --timeout 10s -s "$ROOT/bench/drills/mixed.lua" "http://127.0.0.1:$PORT/" > "$WORK/wrk.out" 2>&1 &
WRK_PID=$!
STARTED="$(date +%s.%N)"
# Exactly PINGS requests, one curl process reusing its connection.
for _ in $(seq "$PINGS"); do printf 'url = "http://127.0.0.1:%s/ping"\noutput = /dev/null\n' "$PORT"; done > "$WORK/pings.cfg"
(sleep 1; curl -s -K "$WORK/pings.cfg" -w '%{http_code}\n' > "$WORK/pings.out") &
PINGER_PID=$!

while kill -0 "$WRK_PID" 2>/dev/null; do
  sleep 2
  curl -s "$METRICS" > "$WORK/scrape"
  printf "%5s %10s %10s %12s %6s %6s %9s %9s %8s\n" "$(awk -v a="$STARTED" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')" \
    "$(sum_of "$WORK/scrape" corvexa_http_requests_total route=)" "$(value "$WORK/scrape" "$PING_COUNT")" \
    "$(value "$WORK/scrape" 'corvexa_report_phase_duration_seconds_count{phase="sql"}')" \
    "$(value "$WORK/scrape" corvexa_workers_busy)" "$(value "$WORK/scrape" corvexa_queue_depth)" \
    "$(sum_of "$WORK/scrape" corvexa_db_pool_connections 'state="in_use"')" \
    "$(sum_of "$WORK/scrape" corvexa_db_pool_connections 'state="idle"')" \
    "$(( $(value "$WORK/scrape" process_resident_memory_bytes) / 1048576 ))"
done
wait "$WRK_PID" "$PINGER_PID"
sleep 0.5
curl -s "$METRICS" > "$WORK/scrape-1"

wrk_total="$(awk '/requests in/ {print $1}' "$WORK/wrk.out")"
wrk_statuses="$(grep '^statuses' "$WORK/wrk.out" || true)"
pings_sent="$(wc -l < "$WORK/pings.out")"
pings_ok="$(grep -c '^200$' "$WORK/pings.out" || true)"
counted() { echo $(( $(sum_of "$WORK/scrape-1" corvexa_http_request_duration_seconds_count "$1") - $(sum_of "$WORK/scrape-0" corvexa_http_request_duration_seconds_count "$1") )); }
echo
echo "GET /ping: curl sent $pings_sent ($pings_ok answered 200); histogram count of route /ping moved by $(counted 'route="/ping"')"
echo "reports: wrk counted $wrk_total ($wrk_statuses); histogram counts of the /analises routes moved by $(counted 'route="/analises/')"
echo "  (wrk leaves out the requests in flight when it stops, at most one per connection, which the service may still answer)"
echo
echo "requests by route and status, and the latency histograms' counts, at the end:"
grep -E '^corvexa_http_requests_total|^corvexa_http_request_duration_seconds_count' "$WORK/scrape-1" | grep -v ' 0$' | sed 's/^/  /'
echo "report phases (count, sum of seconds), pages and bytes answered:"
grep -E '^corvexa_report_phase_duration_seconds_(count|sum)|^corvexa_report_pages_total|^corvexa_http_response_bytes_total' "$WORK/scrape-1" | sed 's/^/  /'
