#!/bin/bash
# Runs the chart benchmark: our engine (layout document, band engine, PDF)
# and ReportLab's VerticalBarChart drawing the same charts, side by side in
# one run; prints each side's best in-process time, charts per second, and
# whole-process wall and CPU time (user + system: steadier on a shared machine).
#
#   bench/charts/run.sh BUILD_FOLDER [CHARTS [BARS [REPEAT]]]    (default 200 30 5)
#
# Setup (this bench only, not CI): python3-reportlab from Debian, poppler-utils.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_FOLDER [CHARTS [BARS [REPEAT]]]}
charts=${2:-200}
bars=${3:-30}
repeat=${4:-5}
python=/usr/bin/python3
if ! "$python" -c "import reportlab" 2>/dev/null; then
    apt-get install -y -q python3-reportlab > /dev/null
fi
cmake --build "$build" --target corvexa_chart_bench > /dev/null
bench="$build/stage/reports/corvexa_chart_bench"
[ -x "$bench" ] || bench=$(find "$build" -name corvexa_chart_bench -type f -perm -u+x | head -1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {
    local name=$1 out=$2
    shift 2
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > "$work/log"
    local wall user system rss
    read -r wall user system rss < "$work/time"
    printf "| %s | %s | %s | %s | %.2f | %.0f |\n" "$name" "$(cat "$work/log")" "$(pdfinfo "$out" | awk '/^Pages:/ {print $2}')" \
        "$wall" "$(echo "$user + $system" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
}

echo "| program | best in-process run | pages | process wall s | process CPU s | peak MB |"
echo "|---|---|---:|---:|---:|---:|"
measure "ours" "$work/ours.pdf" "$bench" "$work/ours.pdf" "$charts" "$bars" "$repeat"
measure "ReportLab" "$work/reportlab.pdf" "$python" "$here/reportlab_charts.py" "$work/reportlab.pdf" "$charts" "$bars" "$repeat"
if [ -n "${KEEP_PDF:-}" ]; then cp "$work/ours.pdf" "$work/reportlab.pdf" "$KEEP_PDF"/; fi
