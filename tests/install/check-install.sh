#!/usr/bin/env bash
# cmake --install lays out a suite installation whose host serves /ping with
# the site settings of <prefix>/files/setup.json.
set -euo pipefail
BUILD_DIR="$1"
PREFIX="$(mktemp -d /tmp/corvexa-install.XXXXXX)"
trap 'kill "${PID:-0}" 2>/dev/null || true; rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD_DIR" --prefix "$PREFIX" > /dev/null
for file in reports/libcorvexa_reports.so reports/corvexa-reports reports/corvexa-demo-db reports/corvexa-suite-standin; do
  [[ -f "$PREFIX/$file" ]] || { echo "missing $file"; exit 1; }
done
mkdir -p "$PREFIX/files"
echo '{"urlBase": "http://127.0.0.1:9/"}' > "$PREFIX/files/setup.json"
"$PREFIX/reports/corvexa-reports" --port 0 > "$PREFIX/out" &
PID=$!
for _ in $(seq 100); do grep -q listening "$PREFIX/out" && break; sleep 0.1; done
PORT="$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$PREFIX/out")"
BODY="$(curl -s "http://127.0.0.1:$PORT/ping")"
grep -q '"server":"libcorvexa_reports.so","serverStatus":"online"' <<<"$BODY" || { echo "unexpected: $BODY"; exit 1; }
echo "installed and serving: $BODY"
