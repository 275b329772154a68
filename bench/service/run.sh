#!/usr/bin/env bash
# GET /analises/assuntos/-1 on a demo database of 100 000 processes: latency
# and requests per second at 1 and 8 clients, the share of SQL, preparation
# and PDF export in the time (from the service's execution lines), and the
# service's memory before and after more than 10 000 requests.
#   bench/service/run.sh [BUILD_DIR] [PROCESSES] [SECONDS]   (MEMORY_SECONDS=40)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
PROCESSES="${2:-100000}"
SECONDS_EACH="${3:-20}"
STAGE="$BUILD_DIR/stage/reports"
command -v wrk >/dev/null || { echo "install wrk (apt-get install wrk)"; exit 1; }

. "$ROOT/bench/lib.sh"
DATABASE="$BUILD_DIR/bench-data/demo-$PROCESSES.fdb"
bench_demo_database "$DATABASE" "$PROCESSES" "$STAGE"

WORK="$(mktemp -d /tmp/corvexa-service-bench.XXXXXX)"
trap 'bench_stop; rm -rf "$WORK"' EXIT
bench_install "$WORK/root" "$STAGE" corvexa-suite-standin
bench_start_standin "$WORK/root/reports" "$WORK"
bench_write_setup "$WORK/root" "$DATABASE"
bench_start_service "$WORK/root" "$WORK/service.out" --threads 16
TOKEN="$(bench_token bench)"
URL="http://127.0.0.1:$PORT/analises/assuntos/-1"
curl -sf -H "Authorization: Bearer $TOKEN" -o "$WORK/first.pdf" "$URL"
echo "processes: $PROCESSES   report pages: $(pdfinfo "$WORK/first.pdf" | awk '/Pages/ {print $2}')"

rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$SERVICE_PID/status"; }
echo "service memory after warm-up: $(rss)"
printf "%6s %12s %9s %9s %9s %s\n" clients "requests/s" "p50 ms" "p90 ms" "p99 ms" errors
for clients in 1 8; do
  : > "$WORK/root/reports/logs/"*.log 2>/dev/null || true
  out="$(wrk -t"$(( clients < 2 ? 1 : 2 ))" -c"$clients" -d"${SECONDS_EACH}s" --latency -H "Authorization: Bearer $TOKEN" "$URL")"
  printf "%6s %12s %9s %9s %9s %s\n" "$clients" "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" \
    "$(awk '$1=="50%" {print $2}' <<<"$out" | bench_to_ms)" "$(awk '$1=="90%" {print $2}' <<<"$out" | bench_to_ms)" \
    "$(awk '$1=="99%" {print $2}' <<<"$out" | bench_to_ms)" "$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr -s ' ' || true)"
  # Where the time went, averaged over the execution lines of this run.
  cat "$WORK/root/reports/logs/"*.log | awk '
    /report \/analises/ {
      for (i = 1; i <= NF; i++) {
        split($i, kv, "="); v = kv[2]; sub(/ms$/, "", v)
        if (kv[1] == "auth") a += v; else if (kv[1] == "sql") s += v; else if (kv[1] == "prepare") p += v;
        else if (kv[1] == "export") e += v; else if (kv[1] == "total") t += v;
      }
      n++
    }
    END { if (n) printf "        per report (mean of %d): auth %.2f ms, SQL %.2f ms, preparation %.2f ms, PDF %.2f ms; service total %.2f ms, of which beyond SQL %.2f ms\n", n, a/n, s/n, p/n, e/n, t/n, t/n - s/n }'
done

# Memory over at least 10 000 requests: the same report narrowed to one
# process, so that the service's own work, not the database's, dominates.
echo "memory over 10 000+ requests (8 clients, narrowed to one process)..."
before="$(rss)"
out="$(wrk -t2 -c8 -d"${MEMORY_SECONDS:-40}s" -H "Authorization: Bearer $TOKEN" "$URL?fields=cvx.id_cvx,eq,1")"
echo "  $(grep -E 'requests in' <<<"$out" | tr -s ' ')  $(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr -s ' ' || echo 'no errors')"
echo "  memory before: $before   after: $(rss)"
