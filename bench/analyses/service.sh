# Sourced by the analysis benchmarks: the demo database of PROCESSES
# processes (made and cached under BUILD_DIR/bench-data on first use), a
# throw-away installation with the suite stand-in, and the service on a free
# port. Leaves DATABASE, WORK, PORT, TOKEN, SERVICE_PID and STANDIN_PID set;
# the work folder goes when the script exits. `timed_report PATH` then asks
# for one report and reads its execution line. SQL_LIMIT_SECONDS raises the
# service's limit on a request's SQL (120 s by default).
. "$ROOT/bench/lib.sh"
DATABASE="$BUILD_DIR/bench-data/demo-$PROCESSES.fdb"
bench_demo_database "$DATABASE" "$PROCESSES" "$STAGE"

WORK="$(mktemp -d /tmp/corvexa-analyses-bench.XXXXXX)"
trap 'bench_stop; rm -rf "$WORK"' EXIT
bench_install "$WORK/root" "$STAGE" corvexa-suite-standin
bench_start_standin "$WORK/root/reports" "$WORK"
bench_write_setup "$WORK/root" "$DATABASE" "" 3050 masterkey ", \"tempoLimiteConsultaSegundos\": ${SQL_LIMIT_SECONDS:-120}"
bench_start_service "$WORK/root" "$WORK/service.out" --threads 4
TOKEN="$(bench_token bench)"

# Asks for PATH once into $WORK/report.pdf; sets wall (s), pages, line (the
# execution line) and its figures sql, detail_sql, runs, prepare (without the
# SQL run while preparing), export_ms and total (ms).
timed_report() {
  local start
  start=$(date +%s.%N)
  curl -sf -m 3600 -H "Authorization: Bearer $TOKEN" -o "$WORK/report.pdf" "http://127.0.0.1:$PORT$1"
  wall=$(echo "$(date +%s.%N) - $start" | bc)
  pages=$(pdfinfo "$WORK/report.pdf" | awk '/Pages/ {print $2}')
  line="$(grep -h "report $1" "$WORK/root/reports/logs/"*.log | tail -1)"
  sql=$(report_field sql); detail_sql=$(report_field detail-sql); runs=$(report_field detail-runs)
  prepare=$(report_field prepare); export_ms=$(report_field export); total=$(report_field total)
}
report_field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$line"; }
