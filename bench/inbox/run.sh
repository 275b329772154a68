#!/usr/bin/env bash
# The inbox of a user with 50 000 visible processes (his own folder holds every
# other process) on a demo database of 100 000 processes: the first page of 50
# as PDF, and the whole list as the XLSX workbook, each split into the inbox
# search (SQL) and the making of the answer, from the service's "inbox" lines;
# the service's peak memory while it writes the workbook (a fresh service).
#   bench/inbox/run.sh [BUILD_DIR] [PROCESSES] [RUNS]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
PROCESSES="${2:-100000}"
RUNS="${3:-5}"
STAGE="$BUILD_DIR/stage/reports"

. "$ROOT/bench/lib.sh"
DATABASE="$BUILD_DIR/bench-data/inbox-demo-$PROCESSES.fdb"
[[ -f "$DATABASE" ]] || echo "building the demo database ($PROCESSES processes)..."
bench_demo_database "$DATABASE" "$PROCESSES" "$STAGE"

WORK="$(mktemp -d /tmp/corvexa-inbox-bench.XXXXXX)"
trap 'bench_stop; rm -rf "$WORK"' EXIT
bench_install "$WORK/root" "$STAGE" corvexa-suite-standin
bench_start_standin "$WORK/root/reports" "$WORK"
bench_write_setup "$WORK/root" "$DATABASE"
start_service() {
  [[ -n "${SERVICE_PID:-}" ]] && { kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true; }
  bench_start_service "$WORK/root" "$WORK/service.out" --threads 4
}
# User 900000 of the generated data set, type 1: his own boxes only.
TOKEN="$(bench_token "Caixa de Testes de Carga" --claim sub=900000 --claim type=1)"
ask() { curl -sf -o "$WORK/answer" -w "%{time_total}" -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT/inbox/-1?$1"; }
# Mean of the last N "inbox" lines of the log: search (SQL) and answer times.
split() {
  grep -h " inbox " "$WORK/root/reports/logs/"*.log | tail -n "$1" | awk '
    { for (i = 1; i <= NF; i++) { split($i, kv, "="); v = kv[2]; sub(/ms$/, "", v)
        if (kv[1] == "search") s += v; else if (kv[1] == "report" || kv[1] == "workbook") o += v; else if (kv[1] == "rows") r = v }
      n++ }
    END { printf "search (SQL) %.1f ms, answer %.1f ms, rows %d", s/n, o/n, r }'
}
# (blank lines left out: the list of times ends with one)
median() { sort -n | awk 'NF { a[++n] = $1 } END { print a[int((n + 1) / 2)] * 1000 }'; }

start_service
ask "limit=50" > /dev/null   # warm-up: connection pool, layout, fonts
echo "processes: $PROCESSES; user 900000 (type 1) sees the processes of his own folder"

times=""; for _ in $(seq "$RUNS"); do times+="$(ask 'limit=50')"$'\n'; done
echo "first page of 50 (PDF, $(pdfinfo "$WORK/answer" | awk '/Pages/ {print $2}') pages): median $(median <<<"$times") ms over $RUNS runs; $(split "$RUNS")"

start_service
seconds="$(ask 'export-excel')"
echo "whole list as XLSX: $(awk -v s="$seconds" 'BEGIN { printf "%.0f", s * 1000 }') ms, $(stat -c %s "$WORK/answer") bytes; $(split 1)"
echo "service peak memory (fresh service, one workbook): $(awk '/VmHWM/ {printf "%.0f MB", $2 / 1024}' "/proc/$SERVICE_PID/status")"
