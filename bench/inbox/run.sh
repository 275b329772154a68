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

CACHE="$BUILD_DIR/bench-data"
DATABASE="$CACHE/inbox-demo-$PROCESSES.fdb"
mkdir -p "$CACHE"
if [[ ! -f "$DATABASE" ]]; then
  echo "building the demo database ($PROCESSES processes)..."
  "$STAGE/corvexa-demo-db" create "$DATABASE" --processes "$PROCESSES" --seed 7 > /dev/null
fi

WORK="$(mktemp -d /tmp/corvexa-inbox-bench.XXXXXX)"
cleanup() {
  [[ -n "${SERVICE_PID:-}" ]] && kill "$SERVICE_PID" 2>/dev/null || true
  [[ -n "${STANDIN_PID:-}" ]] && kill "$STANDIN_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/root/reports" "$WORK/root/files" "$WORK/standin"
cp "$STAGE/corvexa-reports" "$STAGE/libcorvexa_reports.so" "$STAGE/corvexa-suite-standin" "$WORK/root/reports/"
cp -r "$ROOT/tools/suite-standin/data" "$WORK/standin/"
cp "$ROOT/tools/suite-standin/standin.example.json" "$WORK/standin/standin.json"
"$WORK/root/reports/corvexa-suite-standin" serve --config "$WORK/standin/standin.json" --port 0 > "$WORK/standin.out" &
STANDIN_PID=$!
for _ in $(seq 50); do [[ -s "$WORK/standin.out" ]] && break; sleep 0.1; done
STANDIN_PORT="$(head -1 "$WORK/standin.out" | tr -dc 0-9)"
cat > "$WORK/root/files/setup.json" <<JSON
{"servidorCorvexa": "", "portaCorvexa": 3050, "bancoCorvexa": "$DATABASE", "usuarioCorvexa": "SYSDBA",
 "senhaCorvexa": "masterkey", "urlBase": "http://127.0.0.1:$STANDIN_PORT/"}
JSON
start_service() {
  [[ -n "${SERVICE_PID:-}" ]] && { kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true; }
  : > "$WORK/service.out"
  "$WORK/root/reports/corvexa-reports" --port 0 --threads 4 > "$WORK/service.out" &
  SERVICE_PID=$!
  for _ in $(seq 50); do grep -q listening "$WORK/service.out" && break; sleep 0.1; done
  PORT="$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$WORK/service.out")"
}
# User 900000 of the generated data set, type 1: his own boxes only.
TOKEN="$("$WORK/root/reports/corvexa-suite-standin" mint-token --config "$WORK/standin/standin.json" \
  --user "Caixa de Testes de Carga" --claim sub=900000 --claim type=1 --ttl 86400)"
ask() { curl -sf -o "$WORK/answer" -w "%{time_total}" -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT/inbox/-1?$1"; }
# Mean of the last N "inbox" lines of the log: search (SQL) and answer times.
split() {
  grep -h " inbox " "$WORK/root/reports/logs/"*.log | tail -n "$1" | awk '
    { for (i = 1; i <= NF; i++) { split($i, kv, "="); v = kv[2]; sub(/ms$/, "", v)
        if (kv[1] == "search") s += v; else if (kv[1] == "report" || kv[1] == "workbook") o += v; else if (kv[1] == "rows") r = v }
      n++ }
    END { printf "search (SQL) %.1f ms, answer %.1f ms, rows %d", s/n, o/n, r }'
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] * 1000 }'; }

start_service
ask "limit=50" > /dev/null   # warm-up: connection pool, layout, fonts
echo "processes: $PROCESSES; user 900000 (type 1) sees the processes of his own folder"

times=""; for _ in $(seq "$RUNS"); do times+="$(ask 'limit=50')"$'\n'; done
echo "first page of 50 (PDF, $(pdfinfo "$WORK/answer" | awk '/Pages/ {print $2}') pages): median $(median <<<"$times") ms over $RUNS runs; $(split "$RUNS")"

start_service
seconds="$(ask 'export-excel')"
echo "whole list as XLSX: $(awk -v s="$seconds" 'BEGIN { printf "%.0f", s * 1000 }') ms, $(stat -c %s "$WORK/answer") bytes; $(split 1)"
echo "service peak memory (fresh service, one workbook): $(awk '/VmHWM/ {printf "%.0f MB", $2 / 1024}' "/proc/$SERVICE_PID/status")"
