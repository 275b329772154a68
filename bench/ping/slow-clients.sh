#!/usr/bin/env bash
# GET /ping with wrk (8 connections) while N other connections trickle their
# request heads, one byte every 5 s. With BASELINE naming a folder that holds
# another build's corvexa-reports and libcorvexa_reports.so, that build is
# measured the same way after this one.
#   [BASELINE=folder] bench/ping/slow-clients.sh [BUILD_DIR] [CONNECTIONS] [SECONDS]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
CONNECTIONS="${2:-256}"
SECONDS_EACH="${3:-8}"
command -v wrk >/dev/null || { echo "install wrk (apt-get install wrk)"; exit 1; }
PYTHON="${PYTHON:-/usr/bin/python3}"  # the system's: a version-manager shim starts slowly

. "$ROOT/bench/lib.sh"
WORK="$(mktemp -d /tmp/corvexa-slow-bench.XXXXXX)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

measure() {  # name folder-with-binaries
  local name="$1" stage="$2"
  bench_install "$WORK/$name" "$stage"
  echo '{"urlBase": "http://127.0.0.1:9/"}' > "$WORK/$name/files/setup.json"
  bench_start_service "$WORK/$name" "$WORK/$name.out"
  local service=$SERVICE_PID port=$PORT
  PIDS+=("$service")

  # The trickling clients: one byte of a request head each, every 5 s.
  "$PYTHON" - "$port" "$CONNECTIONS" "$((SECONDS_EACH + 4))" "$WORK/trickle-$name.ready" <<'PY' &
import socket, sys, time
port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
head = b"GET /ping HTTP/1.1\r\nHost: x\r\n\r\n"
conns = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
open(sys.argv[4], "w").close()
started, sent = time.time(), 0
while time.time() - started < seconds and sent < len(head):
    for c in conns:
        try: c.send(head[sent:sent + 1])
        except OSError: pass
    sent += 1
    time.sleep(5)
PY
  local trickle=$!
  PIDS+=("$trickle")
  for _ in $(seq 100); do [[ -e "$WORK/trickle-$name.ready" ]] && break; sleep 0.1; done
  sleep 1
  local out
  out="$(wrk -t2 -c8 -d"${SECONDS_EACH}s" --timeout 5s --latency "http://127.0.0.1:$port/ping" 2>&1)"
  local rps p50 p99 max errors
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  p50="$(awk '$1=="50%" {print $2}' <<<"$out" | bench_to_ms 3)"
  p99="$(awk '$1=="99%" {print $2}' <<<"$out" | bench_to_ms 3)"
  max="$(awk '$1=="Latency" {print $4; exit}' <<<"$out" | bench_to_ms 3)"
  errors="$(grep -E 'Non-2xx|Socket errors' <<<"$out" || true)"
  printf "%-9s %6s %12s %9s %9s %9s %s\n" "$name" "$CONNECTIONS" "${rps:-0}" "${p50:--}" "${p99:--}" "${max:--}" "$errors"
  kill "$trickle" "$service" 2>/dev/null || true
  wait "$trickle" "$service" 2>/dev/null || true
}

printf "%-9s %6s %12s %9s %9s %9s\n" server slow "requests/s" "p50 ms" "p99 ms" "max ms"
measure corvexa "$BUILD_DIR/stage/reports"
if [[ -n "${BASELINE:-}" ]]; then measure baseline "$BASELINE"; fi
