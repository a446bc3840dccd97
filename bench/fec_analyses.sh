#!/bin/bash
# FEC_SQL_EXPORT (virtual table and plain copy), FEC_EXPORT_E258_CAISSE_SLDQUOTID and FEC_RENUMECR
# on one generated FEC of LINES lines (1 000 000 by default), then the pandas version of the
# renumbering's steps on the same file: three rounds side by side, so that each figure's median
# is compared with the reference's median of the same run. BENCH_FILTER picks the benchmarks (a
# regular expression, all by default). The pandas version runs only up to 1 000 000 lines. Needs a
# build with -DORVANE_BUILD_BENCH=ON (BUILD_DIR, default build-bench), python3-pandas and
# /usr/bin/time.
set -euo pipefail
TARGET=fec_sql_bench
source "$(dirname "$0")/generated_fec.sh"

for round in 1 2 3; do
    echo "tour $round"
    (cd "$WORK/orv" && ORVANE_FEC_BENCH_FILE=$FEC "$BUILD_DIR/bench/fec_sql_bench" \
        --benchmark_format=console --benchmark_filter="${BENCH_FILTER:-.}") 2>&1 | grep -E '^BM_'
    [ "$LINES" -le 1000000 ] || continue
    /usr/bin/time -f '%e %M' -o "$WORK/pandas.time" /usr/bin/python3 \
        "$ROOT/bench/renum_pandas.py" "$FEC" "$WORK/pandas_renum.txt"
    read -r pd_s pd_kb <"$WORK/pandas.time"
    echo "pandas, étapes de FEC_RENUMECR : ${pd_s} s, pic mémoire $((pd_kb / 1024)) Mio"
done
