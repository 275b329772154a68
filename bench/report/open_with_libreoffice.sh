#!/bin/bash
# Opens the list report's XLS workbook and XML spreadsheet with LibreOffice
# (headless conversion to CSV) to show that an office suite reads them, and
# prints the first lines of what it read. Not part of CI.
#
#   bench/report/open_with_libreoffice.sh BUILD_FOLDER [ROWS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: open_with_libreoffice.sh BUILD_FOLDER [ROWS]}
rows=${2:-200}
office=$(command -v libreoffice || command -v soffice || true)
if [ -z "$office" ]; then
    echo "LibreOffice is not installed (Debian: libreoffice-calc-nogui); nothing to check." >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_data.py" "$rows" "$work/data.csv"
for format in xls xml; do
    "$build/stage/reports/corvexa_report_list_bench" "$here/list.fr3" "$work/data.csv" "$work/list.$format" > /dev/null
    mkdir -p "$work/$format"
    "$office" --headless -env:UserInstallation=file://"$work/profile" --convert-to csv --outdir "$work/$format" \
        "$work/list.$format" > /dev/null
    converted="$work/$format/list.csv"
    [ -s "$converted" ] || { echo "LibreOffice could not read list.$format" >&2; exit 1; }
    echo "== list.$format as LibreOffice reads it ($(wc -l < "$converted") lines):"
    head -5 "$converted"
done
