#!/usr/bin/env bash
# /ping latency (wrk, 8 kept-alive connections) while other clients misuse the
# service, and how long workers stay busy for clients that gave up:
#   reports    64 clients of one user asking for an ordinary report in a loop
#              (a refused one waits its Retry-After), 16 workers
#   bodies     64 connections announcing a body and sending a byte a second
#   abandoned  16 clients asking for a slow report (30 s in the database) and
#              giving up after 3 s: seconds until every worker is free again
# With BASELINE naming a folder that holds another build's corvexa-reports and
# libcorvexa_reports.so, that build is measured the same way in the same run.
#   [BASELINE=folder] bench/ping/abusive-clients.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
SECONDS_EACH="${2:-10}"
command -v wrk >/dev/null || { echo "install wrk (apt-get install wrk)"; exit 1; }
PYTHON="${PYTHON:-/usr/bin/python3}"
STAGE="$BUILD_DIR/stage/reports"

. "$ROOT/bench/lib.sh"
WORK="$(mktemp -d /tmp/corvexa-abusive-bench.XXXXXX)"
cleanup() { bench_stop; rm -rf "$WORK"; }
trap cleanup EXIT

# The demo database with the neighbourhood report's procedure made slow (30 s
# in the engine before its first row), copied for each build: the embedded
# engine keeps a file to one process.
bench_demo_database "$WORK/demo.fdb" 2000 "$STAGE"
cat > "$WORK/slow.sql" <<'SQL'
set term ^ ;
create or alter procedure PRC_CORVEXA_BAIRRO
returns (ID_CVX bigint, ID_ASS_CVX integer, NOME_BAIRRO varchar(100),
         ABERTO integer, EM_MOVIMENTO integer, ENCERRADO integer,
         NUMERO_CVX integer, ANO_CVX integer, DTA_INC_CVX timestamp, ARQUIVADO_CVX char(1),
         ID_ORC_CVX integer, ID_UTRDE_CVX integer, ID_SETOR integer, TITULO_CVX varchar(512))
as
begin
  for select VOLTAS from TST_CONSULTA_LENTA(30) into :ID_CVX do suspend;
end^
set term ; ^
commit;
SQL
isql-fb -q -user SYSDBA -i "$WORK/slow.sql" "$WORK/demo.fdb" > /dev/null

# wrk's /ping figures: "answered p50 p99 max errors" ("-" for none).
ping_figures() {
  local port="$1" out answered p50 p99 max
  out="$(wrk -t2 -c8 -d"${SECONDS_EACH}s" --timeout 5s --latency "http://127.0.0.1:$port/ping" 2>&1)"
  answered="$(awk '/requests in/ {print $1}' <<<"$out")"
  p50="$(awk '$1=="50%" {print $2}' <<<"$out" | bench_to_ms 2)"
  p99="$(awk '$1=="99%" {print $2}' <<<"$out" | bench_to_ms 2)"
  max="$(awk '$1=="Latency" {print $4; exit}' <<<"$out" | bench_to_ms 2)"
  printf "%s %s %s %s %s\n" "${answered:--}" "${p50:--}" "${p99:--}" "${max:--}" \
    "$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr -s ' ' | tr '\n' ' ' || true)"
}

measure() {  # name folder-with-binaries
  local name="$1" stage="$2"
  bench_install "$WORK/$name" "$stage" corvexa-suite-standin
  cp "$WORK/demo.fdb" "$WORK/$name/demo.fdb"
  bench_start_standin "$WORK/$name/reports" "$WORK/$name"
  bench_write_setup "$WORK/$name" "$WORK/$name/demo.fdb"
  local metrics=$((20000 + RANDOM % 20000))
  bench_start_service "$WORK/$name" "$WORK/$name.out" --threads 16 --metrics "$metrics"
  local port=$PORT token
  token="$(bench_token bench)"
  curl -s -o /dev/null -H "Authorization: Bearer $token" "http://127.0.0.1:$port/analises/assuntos/-1"

  # reports: 64 clients of one user in a loop.
  "$PYTHON" - "$port" "$token" "$((SECONDS_EACH + 2))" > "$WORK/$name-reports.txt" <<'PY' &
import http.client, sys, threading, time, collections
port, token, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
counts, lock, stop = collections.Counter(), threading.Lock(), time.time() + seconds
def client():
    while time.time() < stop:
        try:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
            c.request("GET", "/analises/assuntos/-1", headers={"Authorization": "Bearer " + token})
            r = c.getresponse(); r.read(); c.close()
            with lock: counts[r.status] += 1
            if r.status == 503: time.sleep(float(r.getheader("Retry-After") or 1))
        except OSError:
            with lock: counts["error"] += 1
threads = [threading.Thread(target=client) for _ in range(64)]
for t in threads: t.start()
for t in threads: t.join()
print(" ".join(f"{k}:{v}" for k, v in sorted(counts.items(), key=str)))
PY
  local load=$!
  sleep 1
  read -r answered p50 p99 max errors <<<"$(ping_figures "$port")"
  wait "$load" || true
  printf "%-9s %-10s %8s %9s %9s %9s  %s %s\n" "$name" reports "$answered" "$p50" "$p99" "$max" \
    "reports answered $(cat "$WORK/$name-reports.txt")" "$errors"

  # bodies: 64 connections, a byte a second of an announced body.
  "$PYTHON" - "$port" "$((SECONDS_EACH + 2))" <<'PY' &
import socket, sys, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
conns = [socket.create_connection(("127.0.0.1", port)) for _ in range(64)]
for c in conns: c.send(b"GET /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n")
stop = time.time() + seconds
while time.time() < stop:
    for c in conns:
        try: c.send(b"x")
        except OSError: pass
    time.sleep(1)
PY
  load=$!
  sleep 1
  read -r answered p50 p99 max errors <<<"$(ping_figures "$port")"
  wait "$load" || true
  printf "%-9s %-10s %8s %9s %9s %9s  %s\n" "$name" bodies "$answered" "$p50" "$p99" "$max" "$errors"

  # abandoned: 16 users' slow reports given up after 3 s; seconds until no worker is busy.
  local freed tokens="" user
  for user in $(seq 1 16); do tokens+="$(bench_token "user$user") "; done
  freed="$("$PYTHON" - "$port" "$metrics" $tokens <<'PY'
import socket, sys, time, urllib.request
port, metrics, tokens = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
def busy():
    text = urllib.request.urlopen(f"http://127.0.0.1:{metrics}/metrics", timeout=5).read().decode()
    return int(float([l.split()[1] for l in text.splitlines() if l.startswith("corvexa_workers_busy ")][0]))
conns = []
for token in tokens:
    c = socket.create_connection(("127.0.0.1", port))
    c.send(f"GET /analises/bairro/-1 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {token}\r\n\r\n".encode())
    conns.append(c)
time.sleep(3)
before = busy()
for c in conns: c.close()
closed = time.time()
while busy() > 0 and time.time() - closed < 60: time.sleep(0.05)
print(f"{before} {time.time() - closed:.2f}")
PY
)"
  printf "%-9s %-10s %s workers busy when the clients went, all free %s s later\n" "$name" abandoned ${freed}
  bench_stop
  SERVICE_PID="" STANDIN_PID=""
}

printf "%-9s %-10s %8s %9s %9s %9s\n" server attempt pings "p50 ms" "p99 ms" "max ms"
measure corvexa "$STAGE"
if [[ -n "${BASELINE:-}" ]]; then measure baseline "$BASELINE"; fi
