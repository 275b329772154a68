#!/usr/bin/env bash
# Eight clients at once ask the service for the same large list report over
# HTTP (/processos/parados/-1: one row per process not archived) on a demo
# database, PDF and CSV; the service's resident memory (the embedded database
# engine's included) is sampled every 0.2 s, and every answer is checked:
# complete (as long as announced), the same page count for every PDF, the
# last row of the CSV present on the PDF's last page. Also shows that the
# service's temporary folder is empty afterwards.
#   bench/report/http-concurrent.sh [BUILD_DIR] [PROCESSES] [CLIENTS]   (200000, 8)
# The demo database is made once and kept under BUILD_DIR/bench-data (about
# 16 minutes for 200 000 processes on the team machine); DATABASE=FILE uses
# one made before. The bench works on a copy where no process is archived, so
# that the list has one row per process. KEEP=1 keeps the answers.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
PROCESSES="${2:-200000}"
CLIENTS="${3:-8}"
STAGE="$BUILD_DIR/stage/reports"
CACHE="$BUILD_DIR/bench-data"
. "$ROOT/bench/lib.sh"
DATABASE="${DATABASE:-$CACHE/demo-$PROCESSES.fdb}"
bench_demo_database "$DATABASE" "$PROCESSES" "$STAGE"
LISTED="$CACHE/demo-$PROCESSES-none-archived.fdb"
if [[ ! -f "$LISTED" ]]; then
  cp "$DATABASE" "$LISTED.part"
  echo "update DOC_CORVEXA set ARQUIVADO_CVX = 'N'; commit;" |
    isql-fb -q -user SYSDBA -password masterkey "$LISTED.part"
  mv "$LISTED.part" "$LISTED"
fi

WORK="$(mktemp -d /tmp/corvexa-http-memory.XXXXXX)"
[[ -n "${KEEP:-}" ]] && echo "answers kept in $WORK"
cleanup() {
  [[ -n "${SAMPLER_PID:-}" ]] && kill "$SAMPLER_PID" 2>/dev/null || true
  bench_stop
  [[ -n "${KEEP:-}" ]] || rm -rf "$WORK"
}
trap cleanup EXIT
bench_install "$WORK/root" "$STAGE" corvexa-suite-standin
bench_start_standin "$WORK/root/reports" "$WORK"
bench_write_setup "$WORK/root" "$LISTED" "" 3050 masterkey ', "tempoLimiteConsultaSegundos": 1200'
bench_start_service "$WORK/root" "$WORK/service.out" --threads "$CLIENTS"
TOKEN="$(bench_token bench)"
URL="http://127.0.0.1:$PORT/processos/parados/-1"

rss() { awk '/VmRSS/ {print $2}' "/proc/$SERVICE_PID/status"; }
sample() { while :; do rss >> "$WORK/rss"; sleep 0.2; done; }
echo "processes: $PROCESSES   clients: $CLIENTS   service memory at start: $(( $(rss) / 1024 )) MB"
printf "| export | clients | wall s | peak service MB | answers complete | rows (CSV) | pages (PDF) |\n|---|---:|---:|---:|---|---:|---:|\n"
for mode in 5 0; do
  name=$([[ $mode == 0 ]] && echo PDF || echo CSV)
  : > "$WORK/rss"
  sample & SAMPLER_PID=$!
  start=$(date +%s.%N)
  clients=()
  for c in $(seq "$CLIENTS"); do
    curl -s -o "$WORK/answer-$name-$c" -w "%{http_code} %{size_download}\n" -H "Authorization: Bearer $TOKEN" \
      "$URL?export=$mode" > "$WORK/status-$name-$c" &
    clients+=($!)
  done
  wait "${clients[@]}" || true
  wall=$(echo "$(date +%s.%N) - $start" | bc -l)
  kill "$SAMPLER_PID"; wait "$SAMPLER_PID" 2>/dev/null || true; SAMPLER_PID=
  peak=$(sort -n "$WORK/rss" | tail -1)
  complete=yes
  for c in $(seq "$CLIENTS"); do
    read -r code size < "$WORK/status-$name-$c"
    [[ "$code" == 200 && "$size" == "$(stat -c %s "$WORK/answer-$name-$c")" ]] || complete="no ($c: $code)"
  done
  if [[ $name == CSV ]]; then
    # A row's first cell begins with "número / ano - ".
    lines=$(sort -u <(for c in $(seq "$CLIENTS"); do grep -ac '^;[0-9]\+ / [0-9]\{4\} - ' "$WORK/answer-CSV-$c"; done) | tr '\n' ' ')
    pages=""
  else
    lines=""
    pages=$(sort -u <(for c in $(seq "$CLIENTS"); do pdfinfo "$WORK/answer-PDF-$c" | awk '/^Pages:/ {print $2}'; done) | tr '\n' ' ')
    # The last process of the CSV answer is on the PDF's last page.
    last=$(grep -a '^;[0-9]\+ / [0-9]\{4\} - ' "$WORK/answer-CSV-1" | tail -1 | grep -ao '[0-9]\+ / [0-9]\{4\} - ')
    [[ -n "$last" ]] || complete="no (no row in the CSV answer)"
    n=${pages%% *}
    for c in $(seq "$CLIENTS"); do
      pdftotext -f "$n" -l "$n" "$WORK/answer-PDF-$c" - | grep -q -- "^$last" || complete="no (last row missing in $c)"
    done
  fi
  printf "| %s | %s | %.1f | %.0f | %s | %s | %s |\n" "$name" "$CLIENTS" "$wall" "$(echo "$peak / 1024" | bc -l)" "$complete" "$lines" "$pages"
done
echo "service memory at the end: $(( $(rss) / 1024 )) MB; files left in its temp folder: $(ls -A "$WORK/root/reports/temp" 2>/dev/null | wc -l)"
