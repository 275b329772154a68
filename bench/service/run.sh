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

CACHE="$BUILD_DIR/bench-data"
DATABASE="$CACHE/demo-$PROCESSES.fdb"
mkdir -p "$CACHE"
if [[ ! -f "$DATABASE" ]]; then
  "$STAGE/corvexa-demo-db" create "$DATABASE" --processes "$PROCESSES" --seed 7
fi

WORK="$(mktemp -d /tmp/corvexa-service-bench.XXXXXX)"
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
"$WORK/root/reports/corvexa-reports" --port 0 --threads 16 > "$WORK/service.out" &
SERVICE_PID=$!
for _ in $(seq 50); do grep -q listening "$WORK/service.out" && break; sleep 0.1; done
PORT="$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$WORK/service.out")"
TOKEN="$("$WORK/root/reports/corvexa-suite-standin" mint-token --config "$WORK/standin/standin.json" --user bench --ttl 86400)"
URL="http://127.0.0.1:$PORT/analises/assuntos/-1"
curl -sf -H "Authorization: Bearer $TOKEN" -o "$WORK/first.pdf" "$URL"
echo "processes: $PROCESSES   report pages: $(pdfinfo "$WORK/first.pdf" | awk '/Pages/ {print $2}')"

rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$SERVICE_PID/status"; }
echo "service memory after warm-up: $(rss)"
printf "%6s %12s %9s %9s %9s %s\n" clients "requests/s" "p50 ms" "p90 ms" "p99 ms" errors
for clients in 1 8; do
  : > "$WORK/root/reports/logs/"*.log 2>/dev/null || true
  out="$(wrk -t"$(( clients < 2 ? 1 : 2 ))" -c"$clients" -d"${SECONDS_EACH}s" --latency -H "Authorization: Bearer $TOKEN" "$URL")"
  to_ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v*=1000}; printf "%.2f", v}'; }
  printf "%6s %12s %9s %9s %9s %s\n" "$clients" "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" \
    "$(awk '$1=="50%" {print $2}' <<<"$out" | to_ms)" "$(awk '$1=="90%" {print $2}' <<<"$out" | to_ms)" \
    "$(awk '$1=="99%" {print $2}' <<<"$out" | to_ms)" "$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr -s ' ' || true)"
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
