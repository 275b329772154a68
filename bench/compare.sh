#!/usr/bin/env bash
# Two builds side by side in one run: the list report (bench/report's program,
# full pipeline: layout, band engine, PDF), with "Página N de M" in its footer
# ("report-…") and with "Página N" only ("report-no-total-…"), and GET /ping
# with wrk at 8 and 64 connections. The builds take turns, this build then the
# other, ROUNDS times, so that both meet the same load of a shared machine;
# the table gives the median of the rounds and the ratio of this build to the
# other.
#   bench/compare.sh OTHER_BUILD [BUILD] [ROUNDS] [ROWS] [SECONDS]
#   (defaults: build, 5 rounds, 10 000 rows, 5 s of wrk per connection count;
#   SECONDS 0: the list report only, no service)
# OTHER_BUILD is a build folder of another commit with at least the target
# corvexa_report_list_bench, and corvexa-reports and corvexa_reports unless
# SECONDS is 0.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OTHER="$(cd "${1:?usage: compare.sh OTHER_BUILD [BUILD] [ROUNDS] [ROWS] [SECONDS]}" && pwd)"
BUILD="$(cd "${2:-$ROOT/build}" && pwd)"
ROUNDS="${3:-5}"
ROWS="${4:-10000}"
SECONDS_EACH="${5:-5}"
PING=$([[ "$SECONDS_EACH" != 0 ]] && echo yes || echo no)
[[ $PING == no ]] || command -v wrk >/dev/null || { echo "install wrk (apt-get install wrk)"; exit 1; }
. "$ROOT/bench/lib.sh"

WORK="$(mktemp -d /tmp/corvexa-compare.XXXXXX)"
declare -A PING_PID=() PING_PORT=()
cleanup() {
  local pid
  for pid in "${PING_PID[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
declare -A STAGE=([this]="$BUILD/stage/reports" [other]="$OTHER/stage/reports")

# Both services run for the whole comparison; each is idle while the other is measured.
for name in this other; do
  [[ $PING == yes ]] || continue
  bench_install "$WORK/$name" "${STAGE[$name]}"
  echo '{"urlBase": "http://127.0.0.1:9/"}' > "$WORK/$name/files/setup.json"
  bench_start_service "$WORK/$name" "$WORK/$name.out" --threads 128
  PING_PID[$name]=$SERVICE_PID PING_PORT[$name]=$PORT
  curl -sf "http://127.0.0.1:$PORT/ping" > /dev/null || { echo "compare: the $name service does not answer"; exit 1; }
done
/usr/bin/python3 "$ROOT/bench/report/make_data.py" "$ROWS" "$WORK/data.csv"
cp "$ROOT/bench/report/list.fr3" "$WORK/list.fr3"
sed 's/Página \[PAGE#\] de \[TOTALPAGES#\]/Página [PAGE#]/' "$ROOT/bench/report/list.fr3" > "$WORK/list-no-total.fr3"

# One line per measurement: build metric value
record() { echo "$1 $2 $3" >> "$WORK/figures"; }
# measure_report BUILD_NAME LAYOUT FIGURE_PREFIX
measure_report() {
  local name=$1 layout=$2 prefix=$3 wall rss user system pages
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/time" "${STAGE[$name]}/corvexa_report_list_bench" \
    "$WORK/$layout" "$WORK/data.csv" "$WORK/$name.pdf" > /dev/null 2>&1
  read -r wall rss user system < "$WORK/time"
  pages="$(pdfinfo "$WORK/$name.pdf" | awk '/^Pages:/ {print $2}')"
  record "$name" "$prefix-cpu-s" "$(echo "$user + $system" | bc -l)"
  record "$name" "$prefix-wall-s" "$wall"
  record "$name" "$prefix-pages/s" "$(echo "$pages / $wall" | bc -l)"
  record "$name" "$prefix-pages/cpu-s" "$(echo "$pages / ($user + $system)" | bc -l)"
  record "$name" "$prefix-peak-MB" "$(echo "$rss / 1024" | bc -l)"
  record "$name" "$prefix-pages" "$pages"
}
measure_ping() {
  local name=$1 conns=$2 out
  out="$(wrk -t2 -c"$conns" -d"${SECONDS_EACH}s" --latency "http://127.0.0.1:${PING_PORT[$name]}/ping")"
  grep -qE 'Non-2xx|Socket errors' <<<"$out" && echo "compare: $name at $conns connections: $(grep -E 'Non-2xx|Socket errors' <<<"$out")"
  record "$name" "ping-$conns-requests/s" "$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  record "$name" "ping-$conns-p50-ms" "$(awk '$1=="50%" {print $2}' <<<"$out" | bench_to_ms 3)"
  record "$name" "ping-$conns-p99-ms" "$(awk '$1=="99%" {print $2}' <<<"$out" | bench_to_ms 3)"
}

echo "this build: $BUILD"
echo "other build: $OTHER"
echo "rounds: $ROUNDS (this, other, this, other, ...); list of $ROWS rows; wrk ${SECONDS_EACH}s per connection count (0: none)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$ROUNDS"); do
  for name in this other; do
    measure_report "$name" list.fr3 report
    measure_report "$name" list-no-total.fr3 report-no-total
    [[ $PING == yes ]] || continue
    measure_ping "$name" 8
    measure_ping "$name" 64
  done
  echo "round $round done (load average $(cut -d' ' -f1-3 /proc/loadavg))"
done

echo
echo "| figure | this (median) | other (median) | this / other | this, every round | other, every round |"
echo "|---|---:|---:|---:|---|---|"
awk '
  { v[$2, $1] = v[$2, $1] " " $3; if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } }
  function median(list,   a, k, i, j, t) {
    k = split(list, a, " ")
    for (i = 2; i <= k; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > t + 0; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  function shown(x) { return x >= 100 ? sprintf("%.0f", x) : sprintf("%.3g", x) }
  function rounded(list,   a, k, i, out) {
    k = split(list, a, " "); out = ""
    for (i = 1; i <= k; i++) out = out (i > 1 ? " " : "") shown(a[i])
    return out
  }
  END {
    for (i = 1; i <= n; i++) {
      m = order[i]; a = median(v[m, "this"]); b = median(v[m, "other"])
      printf "| %s | %s | %s | %s | %s | %s |\n", m, shown(a), shown(b), (b != 0 ? sprintf("%.2f", a / b) : "-"),
        rounded(v[m, "this"]), rounded(v[m, "other"])
    }
  }' "$WORK/figures"
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
