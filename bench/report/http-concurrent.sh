#!/usr/bin/env bash
# Eight clients at once ask the service for the same large list report over
# HTTP (/processos/parados/-1: one row per process still in motion) on a
# demo database, PDF and CSV; the service's resident memory is sampled every
# 0.2 s, and every answer is checked: complete (as long as announced), the
# same page count for every PDF, the last row of the CSV present on the
# PDF's last page. Also shows that the service's temporary folder is empty
# afterwards.
#   bench/report/http-concurrent.sh [BUILD_DIR] [PROCESSES] [CLIENTS]   (200000, 8)
# The demo database is made once and kept under BUILD_DIR/bench-data
# (about 11 minutes for 200 000 processes on the team machine).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
PROCESSES="${2:-200000}"
CLIENTS="${3:-8}"
STAGE="$BUILD_DIR/stage/reports"
CACHE="$BUILD_DIR/bench-data"
DATABASE="${DATABASE:-$CACHE/demo-$PROCESSES.fdb}"
mkdir -p "$CACHE"
[[ -f "$DATABASE" ]] || "$STAGE/corvexa-demo-db" create "$DATABASE" --processes "$PROCESSES" --seed 7

WORK="$(mktemp -d /tmp/corvexa-http-memory.XXXXXX)"
cleanup() {
  [[ -n "${SAMPLER_PID:-}" ]] && kill "$SAMPLER_PID" 2>/dev/null || true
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
 "senhaCorvexa": "masterkey", "urlBase": "http://127.0.0.1:$STANDIN_PORT/", "tempoLimiteConsultaSegundos": 1200}
JSON
"$WORK/root/reports/corvexa-reports" --port 0 --threads "$CLIENTS" > "$WORK/service.out" &
SERVICE_PID=$!
for _ in $(seq 50); do grep -q listening "$WORK/service.out" && break; sleep 0.1; done
PORT="$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$WORK/service.out")"
TOKEN="$("$WORK/root/reports/corvexa-suite-standin" mint-token --config "$WORK/standin/standin.json" --user bench --ttl 86400)"
URL="http://127.0.0.1:$PORT/processos/parados/-1"

rss() { awk '/VmRSS/ {print $2}' "/proc/$SERVICE_PID/status"; }
sample() { while :; do rss >> "$WORK/rss"; sleep 0.2; done; }
echo "processes: $PROCESSES   clients: $CLIENTS   service memory at start: $(( $(rss) / 1024 )) MB"
printf "| export | clients | wall s | peak service MB | answers complete | rows (CSV lines) | pages (PDF) |\n|---|---:|---:|---:|---|---:|---:|\n"
for mode in 5 0; do
  name=$([[ $mode == 0 ]] && echo PDF || echo CSV)
  : > "$WORK/rss"
  sample & SAMPLER_PID=$!
  start=$(date +%s.%N)
  for c in $(seq "$CLIENTS"); do
    curl -s -o "$WORK/answer-$name-$c" -w "%{http_code} %{size_download}\n" -H "Authorization: Bearer $TOKEN" \
      "$URL?export=$mode" > "$WORK/status-$name-$c" &
  done
  wait $(jobs -p | grep -v "^$SAMPLER_PID$") 2>/dev/null || true
  wall=$(echo "$(date +%s.%N) - $start" | bc -l)
  kill "$SAMPLER_PID"; wait "$SAMPLER_PID" 2>/dev/null || true; SAMPLER_PID=
  peak=$(sort -n "$WORK/rss" | tail -1)
  complete=yes
  for c in $(seq "$CLIENTS"); do
    read -r code size < "$WORK/status-$name-$c"
    [[ "$code" == 200 && "$size" == "$(stat -c %s "$WORK/answer-$name-$c")" ]] || complete="no ($c: $code)"
  done
  if [[ $name == CSV ]]; then
    lines=$(sort -u <(for c in $(seq "$CLIENTS"); do wc -l < "$WORK/answer-CSV-$c"; done) | tr '\n' ' ')
    pages=""
  else
    lines=""
    pages=$(sort -u <(for c in $(seq "$CLIENTS"); do pdfinfo "$WORK/answer-PDF-$c" | awk '/^Pages:/ {print $2}'; done) | tr '\n' ' ')
    # The last process of the CSV answer is on the PDF's last page.
    last=$(grep -a '[0-9]' "$WORK/answer-CSV-1" | tail -1 | cut -d';' -f1-2 | tr -d '"' | tr ';' ' ' | awk '{print $1}')
    n=${pages%% *}
    for c in $(seq "$CLIENTS"); do
      pdftotext -f "$n" -l "$n" "$WORK/answer-PDF-$c" - | grep -q -- "$last" || complete="no (last row missing in $c)"
    done
  fi
  printf "| %s | %s | %.1f | %.0f | %s | %s | %s |\n" "$name" "$CLIENTS" "$wall" "$(echo "$peak / 1024" | bc -l)" "$complete" "$lines" "$pages"
done
echo "service memory at the end: $(( $(rss) / 1024 )) MB; files left in its temp folder: $(ls -A "$WORK/root/reports/temp" 2>/dev/null | wc -l)"
