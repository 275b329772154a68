#!/usr/bin/env bash
# Every route of the service on demo databases of two sizes: status, wall
# time, the service process's CPU seconds, and from the execution line SQL,
# preparation, export and pages; then,
# for the reports whose statements were rewritten as set-based ones, the
# statements they used to run (once per master row), by isql-fb on the same
# database (originals.py).
#   bench/scale/run.sh [BUILD_DIR] [DATABASE ...]
# Without databases: 10 000 and 100 000 processes, made and cached under
# BUILD_DIR/bench-data (seed 7). Each database is copied first (the
# notification route writes into it). ORIGINALS=0 leaves out the isql-fb half;
# ORIGINALS_TIMEOUT (600 s) stops a report's old statements after that long;
# SQL_LIMIT_SECONDS sets the service's limit (its default, 120 s, otherwise).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
shift || true
STAGE="$BUILD_DIR/stage/reports"
. "$ROOT/bench/lib.sh"

DATABASES=("$@")
if [[ ${#DATABASES[@]} -eq 0 ]]; then
  for processes in 10000 100000; do
    DATABASES+=("$BUILD_DIR/bench-data/demo-$processes.fdb")
    bench_demo_database "${DATABASES[-1]}" "$processes" "$STAGE"
  done
fi

. "$ROOT/bench/scale/routes.sh"

WORK="$(mktemp -d /tmp/corvexa-scale-bench.XXXXXX)"
trap 'bench_stop; rm -rf "$WORK"' EXIT
bench_install "$WORK/root" "$STAGE" corvexa-suite-standin
bench_start_standin "$WORK/root/reports" "$WORK"
LOGS="$WORK/root/reports/logs"

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$2" | head -1; }
# CPU seconds the service process (and the embedded database engine in it)
# has used: a figure the machine's other load moves much less than wall time.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$SERVICE_PID/stat"; }

for database in "${DATABASES[@]}"; do
  cp "$database" "$WORK/demo.fdb"
  processes="$(isql-fb -q -user SYSDBA "$WORK/demo.fdb" <<<"set list on; select count(*) as N from DOC_CORVEXA;" | awk '/^N/ {print $2}')"
  bench_write_setup "$WORK/root" "$WORK/demo.fdb" "" 3050 masterkey \
    "${SQL_LIMIT_SECONDS:+, \"tempoLimiteConsultaSegundos\": $SQL_LIMIT_SECONDS}"
  bench_start_service "$WORK/root" "$WORK/service.out" --threads 4
  # A user of type 0, who sees every process in the inbox.
  TOKEN="$(bench_token bench --claim sub=1 --claim type=0)"
  curl -sf -o /dev/null -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT/analises/situacoes/-1" || true  # warm-up
  echo "== $processes processes ($(basename "$database"))"
  printf "| %-42s | %6s | %8s | %7s | %9s | %9s | %9s | %6s |\n" route status "wall s" "CPU s" "SQL ms" "prep. ms" \
    "export ms" pages
  printf "|%s|%s|%s|%s|%s|%s|%s|%s|\n" "---" "---:" "---:" "---:" "---:" "---:" "---:" "---:"
  for route in "${ROUTES[@]}"; do
    for log in "$LOGS"/*.log; do [[ -f "$log" ]] && : > "$log"; done
    before="$(cpu)"
    answer="$(curl -s -m 900 -o "$WORK/answer" -w "%{http_code} %{time_total}" -H "Authorization: Bearer $TOKEN" \
      "http://127.0.0.1:$PORT$route" || echo "000 0")"
    used="$(echo "$(cpu) - $before" | bc)"
    line="$(cat "$LOGS"/*.log 2>/dev/null | grep -E " (report|inbox) " | tail -1 || true)"
    pages="$(field pages "$line")"
    [[ -z "$pages" && "$(head -c 4 "$WORK/answer" 2>/dev/null)" == "%PDF" ]] && pages="$(pdfinfo "$WORK/answer" | awk '/Pages/ {print $2}')"
    printf "| %-42s | %6s | %8.2f | %7.2f | %9s | %9s | %9s | %6s |\n" "$route" "${answer% *}" "${answer#* }" "$used" \
      "$(field sql "$line")" "$(field prepare "$line")" "$(field export "$line")" "$pages"
  done
  kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true; SERVICE_PID=
  if [[ "${ORIGINALS:-1}" != 0 ]]; then
    echo
    echo "the statements the rewritten reports used to run, isql-fb, $processes processes:"
    printf "| %-42s | %8s | %10s |\n" report runs "wall s"
    printf "|%s|%s|%s|\n" "---" "---:" "---:"
    python3 "$ROOT/bench/scale/originals.py" "$WORK/demo.fdb" "${ORIGINALS_TIMEOUT:-600}" |
      while IFS=$'\t' read -r report runs seconds; do printf "| %-42s | %8s | %10s |\n" "$report" "$runs" "$seconds"; done
  fi
  echo
done
