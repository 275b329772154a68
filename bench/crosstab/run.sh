#!/bin/sh
# Cross-tab sizes against time and memory: run.sh BUILD_FOLDER
set -eu
BUILD=${1:-build}
BIN=$(find "$BUILD" -name corvexa_crosstab_bench -type f | head -n 1)
[ -n "$BIN" ] || { echo "build the target corvexa_crosstab_bench first" >&2; exit 1; }
for size in "20 10" "100 30" "300 100" "316 316" "1000 100" "10000 1000"; do
    # shellcheck disable=SC2086
    "$BIN" $size
done
