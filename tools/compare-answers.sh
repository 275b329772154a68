#!/usr/bin/env bash
# Renders every report route as PDF, XLS, XML spreadsheet and CSV, and the
# layout document it uses, with two builds on the same database and compares
# the answers, the emission time aside: the text of each answer and its
# structure (for a PDF the words with their boxes and the drawing operators
# of every page; for the other formats their bytes). Prints one line per
# answer that differs and exits 1 if any does.
#
#   tools/compare-answers.sh BUILD_A BUILD_B [PROCESSES]
#
# BUILD_A and BUILD_B are build folders (or copies of their stage/reports
# folder's parent) with corvexa-reports, libcorvexa_reports.so,
# corvexa-suite-standin and corvexa-demo-db in stage/reports. Without
# PROCESSES the database is the fixture database (tools/demo-db/FIXTURE.md);
# with it, a generated demo database of that many processes (seed 7), whose
# reports run over many pages. KEEP=folder keeps the answers and their
# normalised forms there.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
A="$(cd "${1:?usage: compare-answers.sh BUILD_A BUILD_B [PROCESSES]}" && pwd)"
B="$(cd "${2:?usage: compare-answers.sh BUILD_A BUILD_B [PROCESSES]}" && pwd)"
PROCESSES="${3:-}"
. "$ROOT/bench/lib.sh"

WORK="${KEEP:-$(mktemp -d /tmp/corvexa-answers.XXXXXX)}"
mkdir -p "$WORK"
declare -A PID=() PORTS=()
cleanup() {
  local pid
  for pid in "${PID[@]}"; do kill "$pid" 2>/dev/null || true; done
  bench_stop
  [[ -n "${KEEP:-}" ]] || rm -rf "$WORK"
}
trap cleanup EXIT

# The requests: every report route, with the variants that take other paths
# through its service (models, detail, filters).
PATHS=(
  /analises/assuntos/-1 "/analises/assuntos/-1?detalhado=s" /analises/situacoes/-1 /analises/horarios/-1
  /analises/origem/contato/-1 /analises/dias/semana/-1 /analises/conclusao/-1 /analises/bairro/-1
  /analises/completa/-1 /analises/assuntos/bairros/-1
  "/analises/departamentos/-1?modelo=1" "/analises/departamentos/-1?modelo=2"
  "/analises/departamentos/-1?modelo=3" "/analises/departamentos/-1?modelo=4"
  /bairros/-1 /cartas/servicos/avaliacoes/-1 /cientificacoes/-1 /consulta/logs/-1 /processos/atrasos/-1
  /processos/avaliacoes/-1 /processos/pendencias/assinaturas/-1 /processos/parados/-1
  /usuarios/organograma/-1 /inbox/-1
  "/processos/parados/-1?fields=cvx.id_cvx,eq,3" "/bairros/-1?fields=bai.nome_bai,c,Jardim"
)
EXPORTS=(0 1 2 3 5)   # PDF, XLS, XML spreadsheet, the layout document, CSV

bench_install "$WORK/a" "$A/stage/reports" corvexa-suite-standin corvexa-demo-db
bench_install "$WORK/b" "$B/stage/reports"
bench_start_standin "$WORK/a/reports" "$WORK"
if [[ -n "$PROCESSES" ]]; then
  "$WORK/a/reports/corvexa-demo-db" create "$WORK/a.fdb" --processes "$PROCESSES" --seed 7 > /dev/null
else
  "$WORK/a/reports/corvexa-demo-db" create "$WORK/a.fdb" --fixture > /dev/null
fi
cp "$WORK/a.fdb" "$WORK/b.fdb"   # the embedded engine keeps a file to one process
for name in a b; do
  bench_write_setup "$WORK/$name" "$WORK/$name.fdb"
  bench_start_service "$WORK/$name" "$WORK/$name.out" --threads 4
  PID[$name]=$SERVICE_PID PORTS[$name]=$PORT
done
SERVICE_PID=
TOKEN="$(bench_token "Ana Souza")"

# normalise FILE: the answer as text for comparison.
normalise() {
  /usr/bin/python3 - "$1" <<'PY'
import re, subprocess, sys, zlib
path = sys.argv[1]
data = open(path, 'rb').read()
clock = re.compile(rb'\d(\x00?)\d\1:\1\d\1\d\1:\1\d\1\d')   # hh:mm:ss, also in UTF-16
def mask(b):
    return clock.sub(b'<time>', b)
out = []
if data.startswith(b'%PDF'):
    words = subprocess.run(['pdftotext', '-bbox-layout', path, '-'], capture_output=True, check=True).stdout
    # The width of the emission time moves the words of its block sideways
    # (a footer aligned right): that block keeps its words and heights.
    def steady(block):
        block = mask(block.group(0))
        return re.sub(rb' x(Min|Max)="[^"]*"', b'', block) if b'<time>' in block else block
    out.append(re.sub(rb'<block .*?</block>', steady, words, flags=re.S))
    # Drawing operators of the page streams; their texts are the words above
    # (and a font subset numbers its glyphs in the order the text uses them).
    stream = re.compile(rb'<<([^<>]*(?:<<[^<>]*>>[^<>]*)*)>>\s*stream\r?\n')
    at = 0
    while m := stream.search(data, at):
        head = m.group(1)
        length = re.search(rb'/Length (\d+)', head)
        at = m.end() + (int(length.group(1)) if length else 0)
        if not length:
            continue
        raw = data[m.end():at]
        if b'/FlateDecode' in head:
            try:
                raw = zlib.decompress(raw)
            except zlib.error:
                continue
        if b'/Length1' in head or b'/Type1C' in head or b'/CIDFontType0C' in head or b'begincmap' in raw:
            continue   # fonts and their character maps
        raw = re.sub(rb'\bBT\b.*?\bET\b', b'BT ET', raw, flags=re.S)
        out.append(b'--- stream ' + re.sub(rb'/Length \d+', b'', head) + b'\n' + raw)
else:
    out.append(mask(data))
sys.stdout.buffer.write(b'\n'.join(out))
PY
}

differ=0
count=0
for path in "${PATHS[@]}"; do
  for export in "${EXPORTS[@]}"; do
    separator='?'
    [[ "$path" == *\?* ]] && separator='&'
    url="$path${separator}export=$export"
    file="$(echo "$url" | tr '/?=&,' '_____')"
    for name in a b; do
      status=$(curl -s -o "$WORK/$name$file" -w '%{http_code}' -H "Authorization: Bearer $TOKEN" \
        "http://127.0.0.1:${PORTS[$name]}$url")
      echo "$status" > "$WORK/$name$file.status"
      normalise "$WORK/$name$file" > "$WORK/$name$file.norm" 2>/dev/null || cp "$WORK/$name$file" "$WORK/$name$file.norm"
    done
    count=$((count + 1))
    if ! cmp -s "$WORK/a$file.status" "$WORK/b$file.status" || ! cmp -s "$WORK/a$file.norm" "$WORK/b$file.norm"; then
      echo "differs: $url (status $(cat "$WORK/a$file.status") / $(cat "$WORK/b$file.status"))"
      differ=$((differ + 1))
    else
      echo "same:    $url (status $(cat "$WORK/a$file.status"), $(stat -c %s "$WORK/a$file") bytes)"
    fi
  done
done
echo "$count answers, $differ differ"
[[ $differ == 0 ]]
