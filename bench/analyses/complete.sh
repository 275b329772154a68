#!/usr/bin/env bash
# The complete analysis (GET /analises/completa/-1) on a demo database: where
# the time goes — the sixteen queries run up front, the detail statements run
# again for every channel and every department (count of runs), the layout
# and the PDF.
#   bench/analyses/complete.sh [BUILD_DIR] [PROCESSES]      (default 100000)
# Set PNG_DIR to also get PNGs of pages 1, 6 and 10.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
PROCESSES="${2:-100000}"
STAGE="$BUILD_DIR/stage/reports"
source "$ROOT/bench/analyses/service.sh"
timed_report /analises/completa/-1
if [[ -n "${PNG_DIR:-}" ]]; then
  mkdir -p "$PNG_DIR"
  for page in 1 6 10; do pdftoppm -png -r 60 -f "$page" -l "$page" "$WORK/report.pdf" "$PNG_DIR/completa"; done
fi

printf "processes %s, report pages %s, wall %.1f s\n" "$PROCESSES" "$pages" "$wall"
printf "SQL: sixteen queries up front %.0f ms; details per channel and department %.0f ms (%s runs)\n" \
  "$(echo "$sql - $detail_sql" | bc)" "$detail_sql" "$runs"
# The details' first runs happen before preparation, so the execution line's
# prepare= (preparation less its SQL) can come out as 0: the layout's share is
# what the total leaves to neither the SQL nor the PDF.
printf "layout (total less SQL and PDF) %.0f ms; PDF %.0f ms; total %.0f ms\n" \
  "$(echo "$total - $sql - $export_ms" | bc)" "$export_ms" "$total"
echo "$line"
