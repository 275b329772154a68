# Shared by the bench scripts (source it: . "$ROOT/bench/lib.sh"): a
# throw-away installation of a build's service, the suite stand-in beside it,
# the setup file, a user token, demo databases and wrk's figures.
#
#   bench_install "$WORK/root" "$STAGE" corvexa-suite-standin   # host, library and more programs
#   bench_start_standin "$WORK/root/reports" "$WORK"             # STANDIN_PID, STANDIN_PORT, STANDIN_CONFIG
#   bench_write_setup "$WORK/root" "$DATABASE"                   # embedded; or ... SERVER PORT PASSWORD
#   bench_start_service "$WORK/root" "$WORK/service.out" --threads 4   # SERVICE_PID, PORT
#   TOKEN="$(bench_token "$WORK/root/reports" bench)"
#
# The scripts' EXIT trap may call bench_stop (service and stand-in) before
# removing their work folder.

# Copies a build's host and service library, and the named programs of the
# same folder, into <root>/reports; makes <root>/files for the setup file.
bench_install() {
  local root="$1" stage="$2"
  shift 2
  mkdir -p "$root/reports" "$root/files"
  local program
  for program in corvexa-reports libcorvexa_reports.so "$@"; do cp "$stage/$program" "$root/reports/"; done
}

# Builds the generated demo database FILE of PROCESSES processes (seed 7)
# unless it is there already; the tool comes from STAGE.
bench_demo_database() {
  local file="$1" processes="$2" stage="$3"
  mkdir -p "$(dirname "$file")"
  [[ -f "$file" ]] || "$stage/corvexa-demo-db" create "$file" --processes "$processes" --seed 7 > /dev/null
}

# Starts the suite stand-in of the installed programs in <programs> with the
# example configuration, its data under <work>/standin, on a free port.
bench_start_standin() {
  local programs="$1" work="$2"
  mkdir -p "$work/standin"
  cp -r "$ROOT/tools/suite-standin/data" "$work/standin/"
  cp "$ROOT/tools/suite-standin/standin.example.json" "$work/standin/standin.json"
  STANDIN_CONFIG="$work/standin/standin.json"
  STANDIN_PROGRAM="$programs/corvexa-suite-standin"
  "$STANDIN_PROGRAM" serve --config "$STANDIN_CONFIG" --port 0 > "$work/standin.out" &
  STANDIN_PID=$!
  local _
  for _ in $(seq 50); do [[ -s "$work/standin.out" ]] && break; sleep 0.1; done
  STANDIN_PORT="$(head -1 "$work/standin.out" | tr -dc 0-9)"
}

# Writes <root>/files/setup.json for DATABASE, embedded unless SERVER is given,
# with the stand-in as the suite's address; EXTRA (', "key": value ...') is
# added at the end.
#   bench_write_setup ROOT DATABASE [SERVER PORT PASSWORD [EXTRA]]
bench_write_setup() {
  local root="$1" database="$2" server="${3:-}" port="${4:-3050}" password="${5:-masterkey}" extra="${6:-}"
  cat > "$root/files/setup.json" <<JSON
{"servidorCorvexa": "$server", "portaCorvexa": $port, "bancoCorvexa": "$database", "usuarioCorvexa": "SYSDBA",
 "senhaCorvexa": "$password", "urlBase": "http://127.0.0.1:$STANDIN_PORT/"$extra}
JSON
}

# Starts the installed host of <root> on a free port, its output to OUT, with
# the further arguments; waits until it listens and sets SERVICE_PID and PORT.
bench_start_service() {
  local root="$1" out="$2"
  shift 2
  : > "$out"
  "$root/reports/corvexa-reports" --port 0 "$@" > "$out" 2>&1 &
  SERVICE_PID=$!
  local _
  for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
  PORT="$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$out")"
}

# A user token of the stand-in's key, valid for a day: bench_token USER [--claim k=v ...]
bench_token() {
  local user="$1"
  shift
  "$STANDIN_PROGRAM" mint-token --config "$STANDIN_CONFIG" --user "$user" --ttl 86400 "$@"
}

# Stops the service and the stand-in this script started.
bench_stop() {
  [[ -n "${SERVICE_PID:-}" ]] && kill "$SERVICE_PID" 2>/dev/null || true
  [[ -n "${STANDIN_PID:-}" ]] && kill "$STANDIN_PID" 2>/dev/null || true
  wait 2>/dev/null || true
}

# wrk's latency words (850.00us, 1.20ms, 2.01s) as milliseconds: DIGITS after the point (default 2).
bench_to_ms() {
  awk -v digits="${1:-2}" '{v=$1; if (v ~ /us$/) {sub(/us/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v*=1000}; printf "%." digits "f", v}'
}
