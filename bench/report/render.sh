#!/bin/bash
# corvexa-render on the list benchmark's data, to PDF: pages, wall and CPU
# time, pages per second and peak resident memory (GNU time's maximum
# resident set), beside the hand-written ReportLab canvas program on the same
# data, in one run. RENDER_BEFORE=PATH adds another corvexa-render binary (a
# build of an earlier commit) to compare with.
#
#   bench/report/render.sh BUILD_FOLDER [ROWS ...]      (default rows: 10000 500000)
#
# Run bench/report/setup.sh once first (ReportLab, pdfinfo, GNU time).
# CANVAS_MAX_ROWS (default 50000) and BEFORE_MAX_ROWS (default 50000) skip
# those programs above that many rows: the canvas program takes minutes and
# gigabytes at 500 000 rows, and earlier renderers kept every row and page.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: render.sh BUILD_FOLDER [ROWS ...]}
shift
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10000 500000)
render="$build/stage/reports/corvexa-render"
before=${RENDER_BEFORE:-}
python=/usr/bin/python3
canvasMax=${CANVAS_MAX_ROWS:-50000}
beforeMax=${BEFORE_MAX_ROWS:-50000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {
    local rows=$1 name=$2 out=$3
    shift 3
    rm -f "$out"
    if ! /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" > "$work/log" 2>&1; then
        printf "| %s | %s | failed: %s |\n" "$rows" "$name" "$(grep -v '^ ' "$work/log" | tail -1)"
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
    if [ -n "$before" ] && [ "$rows" -le "$beforeMax" ]; then
        measure "$rows" "corvexa-render, before" "$work/before.pdf" \
            "$before" "$here/list.fr3" --data "Processos=$work/data.csv" --format pdf --out "$work/before.pdf"
    fi
    measure "$rows" "corvexa-render" "$work/ours.pdf" \
        "$render" "$here/list.fr3" --data "Processos=$work/data.csv" --format pdf --out "$work/ours.pdf"
    if [ "$rows" -le "$canvasMax" ]; then
        measure "$rows" "ReportLab canvas (hand-written)" "$work/canvas.pdf" \
            "$python" "$here/reportlab_canvas.py" "$work/data.csv" "$work/canvas.pdf"
    fi
done
