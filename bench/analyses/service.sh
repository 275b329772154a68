# Sourced by the analysis benchmarks: the demo database of PROCESSES
# processes (made and cached under BUILD_DIR/bench-data on first use), a
# throw-away installation with the suite stand-in, and the service on a free
# port. Leaves DATABASE, WORK, PORT, TOKEN, SERVICE_PID and STANDIN_PID set;
# the work folder goes when the script exits. `timed_report PATH` then asks
# for one report and reads its execution line. SQL_LIMIT_SECONDS raises the
# service's limit on a request's SQL (120 s by default).
CACHE="$BUILD_DIR/bench-data"
DATABASE="$CACHE/demo-$PROCESSES.fdb"
mkdir -p "$CACHE"
if [[ ! -f "$DATABASE" ]]; then
  "$STAGE/corvexa-demo-db" create "$DATABASE" --processes "$PROCESSES" --seed 7
fi

WORK="$(mktemp -d /tmp/corvexa-analyses-bench.XXXXXX)"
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
 "senhaCorvexa": "masterkey", "urlBase": "http://127.0.0.1:$STANDIN_PORT/",
 "tempoLimiteConsultaSegundos": ${SQL_LIMIT_SECONDS:-120}}
JSON
"$WORK/root/reports/corvexa-reports" --port 0 --threads 4 > "$WORK/service.out" &
SERVICE_PID=$!
for _ in $(seq 50); do grep -q listening "$WORK/service.out" && break; sleep 0.1; done
PORT="$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$WORK/service.out")"
TOKEN="$("$WORK/root/reports/corvexa-suite-standin" mint-token --config "$WORK/standin/standin.json" --user bench --ttl 86400)"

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
