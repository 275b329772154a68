#!/bin/sh
# Preparation plus export speed of every catalogue layout over sample rows:
#   bench/layouts/run.sh [BUILD] [ROWS]
# With BASELINE=OTHER_BUILD the other build runs the same layouts right after
# this one, and compare.py checks that both answered the same PDFs (pages and
# every word where it stood).
set -eu
BUILD=${1:-build}
ROWS=${2:-10000}
HERE=$(cd "$(dirname "$0")" && pwd)
LAYOUTS="$HERE/../../src/reports/layouts"
bench() {
    bin=$(find "$1" -name corvexa_layout_bench -type f | head -n 1)
    [ -n "$bin" ] || { echo "build the target corvexa_layout_bench in $1 first" >&2; exit 1; }
    "$bin" --rows "$ROWS" --keep "$2" "$LAYOUTS"/[A-Z]*.fr3
}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
echo "== $BUILD"
bench "$BUILD" "$OUT/this"
if [ -n "${BASELINE:-}" ]; then
    echo "== $BASELINE"
    bench "$BASELINE" "$OUT/baseline"
    python3 "$HERE/compare.py" "$OUT/baseline" "$OUT/this"
fi
