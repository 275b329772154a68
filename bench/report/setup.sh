#!/bin/bash
# Installs what the report benchmarks need besides our build: ReportLab (the
# peer program), poppler's pdfinfo (page counts) and GNU time (peak memory).
# Debian packages; run as root (or through sudo).
set -euo pipefail
missing=()
/usr/bin/python3 -c "import reportlab" 2>/dev/null || missing+=(python3-reportlab)
command -v pdfinfo >/dev/null || missing+=(poppler-utils)
[ -x /usr/bin/time ] || missing+=(time)
[ ${#missing[@]} -eq 0 ] && { echo "bench/report: everything is installed"; exit 0; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
