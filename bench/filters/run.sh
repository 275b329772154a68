#!/usr/bin/env bash
# A value list of growing length ("fields=ASS.ID_ASS,seq,1,2,...,N") against
# GET /analises/assuntos/-1 on the small fixture database, so that the time is
# the service's own work on the list (building, binding, preparing) and not
# the rows: the answer time per N, the time per value, and the answer beyond
# the list cap. The values are 1..N; a size written "N:short" sends N times
# the value 7 instead, which keeps a long list under the host's 16 KiB limit
# of a request target (1..5000 is about 24 KiB, refused by the host with 400).
#   bench/filters/run.sh [BUILD_DIR] [N ...]
#   (default N: 100 250 500 1000 1001 2000 5000 5000:short; REPEAT=3 runs each, best kept)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
shift || true
SIZES=("$@")
[[ ${#SIZES[@]} -gt 0 ]] || SIZES=(100 250 500 1000 1001 2000 5000 5000:short)
STAGE="$BUILD_DIR/stage/reports"
REPEAT="${REPEAT:-3}"

. "$ROOT/bench/lib.sh"
WORK="$(mktemp -d /tmp/corvexa-filters-bench.XXXXXX)"
trap 'bench_stop; rm -rf "$WORK"' EXIT
DATABASE="$WORK/fixture.fdb"
"$STAGE/corvexa-demo-db" create "$DATABASE" --fixture > /dev/null
bench_install "$WORK/root" "$STAGE" corvexa-suite-standin
bench_start_standin "$WORK/root/reports" "$WORK"
bench_write_setup "$WORK/root" "$DATABASE"
bench_start_service "$WORK/root" "$WORK/service.out" --threads 4
TOKEN="$(bench_token bench)"
URL="http://127.0.0.1:$PORT/analises/assuntos/-1"
curl -sf -H "Authorization: Bearer $TOKEN" -o /dev/null "$URL"   # warm-up: pool, layout, fonts

cpu_ms() { awk '{print ($14 + $15) * 1000 / '"$(getconf CLK_TCK)"'}' "/proc/$SERVICE_PID/stat"; }
# The SQL time (filters built and bound, statement prepared and run) of the
# service's last execution line.
last_sql_ms() { cat "$WORK/root/reports/logs/"*.log 2>/dev/null | grep 'report /analises' | tail -1 | sed -n 's/.* sql=\([0-9.]*\)ms.*/\1/p'; }
printf "%10s %7s %9s %9s %9s %14s  %s\n" N status "HTTP ms" "SQL ms" "CPU ms" "SQL us/value" "answer"
base_sql=""
for size in 0 "${SIZES[@]}"; do
  n="${size%%:*}"
  if [[ "$n" == 0 ]]; then
    query=""
  elif [[ "$size" == *:short ]]; then
    query="?fields=ASS.ID_ASS,seq$(printf ',7%.0s' $(seq "$n"))"
  else
    query="?fields=ASS.ID_ASS,seq,$(seq -s, 1 "$n")"
  fi
  best=""; cpu_best=""; sql_best=""
  for run in $(seq "$REPEAT"); do
    # Leading empty entries change the parameter names, so that no run finds
    # its statement already prepared in the connection's statement cache.
    prefix="$(printf ';%.0s' $(seq "$run"))"
    run_query="${query/fields=/fields=$prefix}"
    cpu_before="$(cpu_ms)"; lines_before="$(cat "$WORK/root/reports/logs/"*.log 2>/dev/null | wc -l)"
    read -r status seconds < <(curl -sg -o "$WORK/answer" -w '%{http_code} %{time_total}\n' \
      -H "Authorization: Bearer $TOKEN" "$URL$run_query")
    cpu="$(awk -v a="$cpu_before" -v b="$(cpu_ms)" 'BEGIN {printf "%.0f", b - a}')"
    ms="$(awk -v s="$seconds" 'BEGIN {printf "%.1f", s * 1000}')"
    if [[ -z "$best" ]] || awk -v a="$ms" -v b="$best" 'BEGIN {exit !(a < b)}'; then best="$ms"; fi
    if [[ -z "$cpu_best" ]] || (( cpu < cpu_best )); then cpu_best="$cpu"; fi
    if [[ "$status" == 200 ]]; then
      sleep 0.2   # the execution line is written after the answer
      sql="$(last_sql_ms)"
      if [[ -z "$sql_best" ]] || awk -v a="$sql" -v b="$sql_best" 'BEGIN {exit !(a < b)}'; then sql_best="$sql"; fi
    fi
  done
  [[ "$n" == 0 ]] && base_sql="$sql_best"
  answer="$(head -c 160 "$WORK/answer" | tr -c '[:print:]' ' ')"
  [[ "$(head -c 4 "$WORK/answer")" == "%PDF" ]] && answer="PDF, $(stat -c %s "$WORK/answer") bytes"
  per_value="-"
  [[ -n "$sql_best" && "$n" != 0 ]] && per_value="$(awk -v s="$sql_best" -v b="$base_sql" -v n="$n" 'BEGIN {printf "%.1f", (s - b) * 1000 / n}')"
  printf "%10s %7s %9s %9s %9s %14s  %s\n" "$size" "$status" "$best" "${sql_best:--}" "$cpu_best" "$per_value" "$answer"
done
