#!/usr/bin/env bash
# Neighbourhoods with their subjects (GET /analises/assuntos/bairros/-1) on a
# demo database: where the time goes — the master's SQL and the other one-off
# queries, the detail statements run again for every neighbourhood (count of
# runs), and preparation plus PDF — against the same detail statements run by
# isql-fb once for every neighbourhood.
#   bench/analyses/run.sh [BUILD_DIR] [PROCESSES]      (default 100000)
# Also writes PNGs of page 1 and of the first page break into the folder
# named by PNG_DIR, when set.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
PROCESSES="${2:-100000}"
STAGE="$BUILD_DIR/stage/reports"

source "$ROOT/bench/analyses/service.sh"
timed_report /analises/assuntos/bairros/-1
if [[ -n "${PNG_DIR:-}" ]]; then
  mkdir -p "$PNG_DIR"
  pdftoppm -png -r 60 -f 1 -l 2 "$WORK/report.pdf" "$PNG_DIR/assuntos-bairros"
fi
kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true; SERVICE_PID=

# The same detail statements by isql-fb (the embedded database is free now),
# one pair per neighbourhood, the names written into the text.
MASTER="select CVX.NOME_BAIRRO from PRC_CORVEXA_BAIRRO CVX inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX group by 1"
echo "set list on; $MASTER;" > "$WORK/master.sql"
start=$(date +%s.%N)
isql-fb -q -user SYSDBA -i "$WORK/master.sql" "$DATABASE" > "$WORK/names.txt"
isql_master=$(echo "($(date +%s.%N) - $start) * 1000" | bc)
python3 - "$WORK/names.txt" "$WORK/details.sql" <<'PY'
import sys
names = [l.split(None, 1)[1].strip() if len(l.split(None, 1)) > 1 else None
         for l in open(sys.argv[1], encoding="utf-8") if l.startswith("NOME_BAIRRO")]
out = open(sys.argv[2], "w", encoding="utf-8")
for name in names:
    value = "null" if name in (None, "<null>") else "'" + name.replace("'", "''") + "'"
    out.write("select case when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - ' else '' end || ASS.DESCRICAO_ASS AS DESCRICAO_ASS, "
              "CVX.NOME_BAIRRO, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO, sum(CVX.ABERTO) as ABERTO "
              "from PRC_CORVEXA_BAIRRO CVX inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX "
              "left join DOC_ASSUNTO SUP on ASS.IDSUP_ASS = SUP.ID_ASS where CVX.NOME_BAIRRO = %s group by 1, 2;\n" % value)
    out.write("select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO, "
              "sum(CVX.ABERTO) as ABERTO, CVX.NOME_BAIRRO from PRC_CORVEXA_BAIRRO CVX "
              "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX where CVX.NOME_BAIRRO = %s group by CVX.NOME_BAIRRO;\n" % value)
print(len(names), file=open(sys.argv[2] + ".count", "w"))
PY
start=$(date +%s.%N)
isql-fb -q -user SYSDBA -i "$WORK/details.sql" "$DATABASE" > /dev/null
isql_details=$(echo "($(date +%s.%N) - $start) * 1000" | bc)

printf "processes %s, neighbourhoods %s, report pages %s, wall %.1f s\n" "$PROCESSES" "$(cat "$WORK/details.sql.count")" "$pages" "$wall"
printf "service: SQL %.0f ms = detail statements %.0f ms (%s runs) + master and one-off queries %.0f ms; preparation %.0f ms, PDF %.0f ms; total %.0f ms\n" \
  "$sql" "$detail_sql" "$runs" "$(echo "$sql - $detail_sql" | bc)" "$prepare" "$export_ms" "$total"
printf "isql-fb: master %.0f ms; the detail statements once per neighbourhood %.0f ms\n" "$isql_master" "$isql_details"
printf "detail SQL, service / isql-fb: %.2f\n" "$(echo "$detail_sql / $isql_details" | bc -l)"
