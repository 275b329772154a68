#!/bin/bash
# Runs the list benchmark: our engine (full pipeline: layout document, band
# engine, PDF; and the exporter alone on pages laid out by the bench program)
# against a hand-written ReportLab canvas program, ReportLab's platypus and
# wkhtmltopdf, on the same data, and prints wall time, pages/s, CPU time
# (user + system: steadier than wall time on a shared machine) and peak memory.
#
#   bench/report/run.sh BUILD_FOLDER [ROWS ...]      (default rows: 1000 10000 50000)
#
# Needs python3-reportlab and wkhtmltopdf (Debian packages) and poppler-utils.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_FOLDER [ROWS ...]}
shift
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1000 10000 50000)
bench="$build/stage/reports/corvexa_report_list_bench"
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {
    local rows=$1 name=$2 out=$3
    shift 3
    if ! /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" > "$work/log" 2>&1; then
        printf "| %s | %s | failed: %s |\n" "$rows" "$name" "$(tail -1 "$work/log")"
        return
    fi
    local wall rss user system pages cpu
    read -r wall rss user system < "$work/time"
    cpu=$(echo "$user + $system" | bc -l)
    pages=$(pdfinfo "$out" | awk '/^Pages:/ {print $2}')
    printf "| %s | %s | %s | %.2f | %.0f | %.2f | %.0f | %.0f |\n" "$rows" "$name" "$pages" "$wall" \
        "$(echo "$pages / $wall" | bc -l)" "$cpu" "$(echo "$pages / $cpu" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
}

echo "| rows | program | pages | wall s | pages/s | CPU s | pages/CPU s | peak MB |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|"
for rows in "${sizes[@]}"; do
    "$python" "$here/make_data.py" "$rows" "$work/data.csv"
    "$python" "$here/make_html.py" "$work/data.csv" "$work/list.html"
    measure "$rows" "ours: layout + band engine + PDF" "$work/ours.pdf" "$bench" "$here/list.fr3" "$work/data.csv" "$work/ours.pdf"
    measure "$rows" "ours: PDF export of hand-laid pages" "$work/direct.pdf" "$bench" --direct "$work/data.csv" "$work/direct.pdf"
    measure "$rows" "ReportLab canvas (hand-written)" "$work/canvas.pdf" "$python" "$here/reportlab_canvas.py" "$work/data.csv" "$work/canvas.pdf"
    measure "$rows" "ReportLab platypus" "$work/platypus.pdf" "$python" "$here/reportlab_platypus.py" "$work/data.csv" "$work/platypus.pdf"
    measure "$rows" "wkhtmltopdf" "$work/html.pdf" wkhtmltopdf -q -s A4 -T 10mm -B 10mm -L 10mm -R 10mm "$work/list.html" "$work/html.pdf"
done
