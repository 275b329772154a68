#!/bin/bash
# Peak resident memory (GNU time's maximum resident set) and pages per second
# of the list report, PDF and CSV, with and without "Página N de M" (the page
# total: pages wait in the spool file until the last one is known), for our
# engine as the service runs it (rows read as the engine goes, each page
# exported as soon as it is prepared), our engine the whole-report way
# (every row and every page in memory, as before), and the hand-written
# ReportLab canvas program, in one run on the same data.
#
#   bench/report/memory.sh BUILD_FOLDER [ROWS ...]     (default rows: 10000 50000 500000)
#
# Run bench/report/setup.sh once first (ReportLab, pdfinfo, GNU time).
# IN_MEMORY_MAX_ROWS (default 50000) skips the whole-report way above it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: memory.sh BUILD_FOLDER [ROWS ...]}
shift
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10000 50000 500000)
bench="$build/stage/reports/corvexa_report_list_bench"
python=/usr/bin/python3
inMemoryMax=${IN_MEMORY_MAX_ROWS:-50000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/Página \[PAGE#\] de \[TOTALPAGES#\]/Página [PAGE#]/' "$here/list.fr3" > "$work/list-no-total.fr3"
cp "$here/list.fr3" "$work/list-total.fr3"

measure() {
    local rows=$1 format=$2 footer=$3 name=$4 out=$5
    shift 5
    if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/log" 2>&1; then
        printf "| %s | %s | %s | %s | failed: %s |\n" "$rows" "$format" "$footer" "$name" "$(tail -1 "$work/log")"
        return
    fi
    local wall rss pages
    read -r wall rss < "$work/time"
    if [ "$format" = PDF ]; then
        pages=$(pdfinfo "$out" | awk '/^Pages:/ {print $2}')
    else
        pages=$(sed -n 's/.* pages \([0-9]*\) .*/\1/p' "$work/log")
    fi
    printf "| %s | %s | %s | %s | %s | %.2f | %.0f | %.0f |\n" "$rows" "$format" "$footer" "$name" "$pages" "$wall" \
        "$(echo "$pages / $wall" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
}

echo "| rows | format | footer | program | pages | wall s | pages/s | peak MB |"
echo "|---:|---|---|---|---:|---:|---:|---:|"
for rows in "${sizes[@]}"; do
    "$python" "$here/make_data.py" "$rows" "$work/data.csv"
    for footer in total no-total; do
        label=$([ $footer = total ] && echo "Página N de M" || echo "Página N")
        for format in PDF CSV; do
            ext=$(echo "$format" | tr A-Z a-z)
            measure "$rows" "$format" "$label" "ours, streamed" "$work/out.$ext" \
                "$bench" "$work/list-$footer.fr3" "$work/data.csv" "$work/out.$ext"
            if [ "$rows" -le "$inMemoryMax" ]; then
                measure "$rows" "$format" "$label" "ours, whole report in memory" "$work/mem.$ext" \
                    "$bench" --in-memory "$work/list-$footer.fr3" "$work/data.csv" "$work/mem.$ext"
            fi
        done
    done
    measure "$rows" PDF "Página N de M" "ReportLab canvas (hand-written)" "$work/canvas.pdf" \
        "$python" "$here/reportlab_canvas.py" "$work/data.csv" "$work/canvas.pdf"
done
