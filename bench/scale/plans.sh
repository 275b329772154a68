#!/usr/bin/env bash
# The indexes the reports' statements use: every route of routes.sh once, on a
# copy of a demo database served by a private Firebird server whose trace
# session logs the plan of each statement prepared; then the indexes the
# plans name, with their table and columns and how many statements use each.
#   bench/scale/plans.sh [BUILD_DIR] [DATABASE] [PORT]
# (default: the 10 000-process demo database under BUILD_DIR/bench-data, port 43105)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
STAGE="$BUILD_DIR/stage/reports"
. "$ROOT/bench/lib.sh"
DATABASE="${2:-$BUILD_DIR/bench-data/demo-10000.fdb}"
[[ -n "${2:-}" ]] || bench_demo_database "$DATABASE" 10000 "$STAGE"
FB_PORT="${3:-43105}"

WORK="$(mktemp -d /tmp/corvexa-plans.XXXXXX)"
cleanup() {
  bench_stop
  [[ -n "${TRACE_PID:-}" ]] && kill "$TRACE_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  "$ROOT/scripts/firebird-server" stop "$WORK/fb" > /dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
eval "$("$ROOT/scripts/firebird-server" start "$FB_PORT" "$WORK/fb")"
cp "$DATABASE" "$WORK/demo.fdb"
cat > "$WORK/trace.conf" <<CONF
database = %[\\\\/]demo.fdb
{
  enabled = true
  log_statement_prepare = true
  print_plan = true
  explain_plan = false
  time_threshold = 0
}
CONF
fbtracemgr -se "127.0.0.1/$FB_PORT:service_mgr" -user SYSDBA -password "$CORVEXA_FB_SERVER_PASSWORD" \
  -start -name plans -config "$WORK/trace.conf" > "$WORK/trace.txt" 2>&1 &
TRACE_PID=$!
sleep 1

bench_install "$WORK/root" "$STAGE" corvexa-suite-standin
bench_start_standin "$WORK/root/reports" "$WORK"
bench_write_setup "$WORK/root" "$WORK/demo.fdb" 127.0.0.1 "$FB_PORT" "$CORVEXA_FB_SERVER_PASSWORD" \
  ', "tempoLimiteConsultaSegundos": 3600'
bench_start_service "$WORK/root" "$WORK/service.out" --threads 4
TOKEN="$(bench_token bench --claim sub=1 --claim type=0)"
. "$ROOT/bench/scale/routes.sh"
for route in "${ROUTES[@]}"; do
  curl -s -m 3600 -o /dev/null -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT$route" || true
done
sleep 2
kill "$TRACE_PID" 2>/dev/null || true; wait "$TRACE_PID" 2>/dev/null || true; TRACE_PID=

# Index names of the plans, counted once per statement.
grep -E '^PLAN' "$WORK/trace.txt" | sort -u | grep -oE 'INDEX \([^)]*\)' | sed 's/INDEX (//; s/)//' | tr ',' '\n' |
  tr -d ' ' | sort | uniq -c | sort -k2 > "$WORK/used.txt"
echo "| index | table | columns | statements |"
echo "|---|---|---|---:|"
while read -r count index; do
  described="$(isql-fb -q -user SYSDBA -password "$CORVEXA_FB_SERVER_PASSWORD" "127.0.0.1/$FB_PORT:$WORK/demo.fdb" <<SQL |
set list on;
select trim(i.RDB\$RELATION_NAME) as T, cast(list(trim(s.RDB\$FIELD_NAME), ', ') as varchar(300)) as C
  from RDB\$INDICES i join RDB\$INDEX_SEGMENTS s on s.RDB\$INDEX_NAME = i.RDB\$INDEX_NAME
 where i.RDB\$INDEX_NAME = '$index' group by 1;
SQL
    awk '/^T / {t=$2} /^C / {sub(/^C +/, ""); c=$0} END {print t "\t" c}')"
  printf "| %s | %s | %s | %s |\n" "$index" "${described%%$'\t'*}" "${described#*$'\t'}" "$count"
done < "$WORK/used.txt"
