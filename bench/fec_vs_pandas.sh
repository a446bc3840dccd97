#!/bin/bash
# Loads one generated FEC of LINES lines (1 000 000 by default) with Orvane's FEC_CHARGER path
# (processed text file and workbook included) and with the pandas reference pipeline, and prints
# wall time and peak memory of both. Needs a build with -DORVANE_BUILD_BENCH=ON (BUILD_DIR,
# default build-bench), python3-pandas, and /usr/bin/time.
set -euo pipefail
TARGET=fec_load_bench
source "$(dirname "$0")/generated_fec.sh"
mkdir -p "$WORK/ref"

# Wall time (s), peak resident memory (kB) and processor time (s) of a command, from GNU time:
# on a shared machine the processor time is the steadier comparison.
measure() {
    local log=$1
    shift
    /usr/bin/time -f '%e %M %U %S' -o "$log" "$@"
}

# Each program starts on a disk with nothing left to write: the other's output, still being
# written out in the background, would otherwise slow the one timed.
sync
(cd "$WORK/orv" && ORVANE_FEC_BENCH_FILE=$FEC measure "$WORK/orv.time" \
    "$BUILD_DIR/bench/fec_load_bench" --benchmark_format=console) >"$WORK/orv.out" 2>&1
sync
(cd "$WORK/ref" && measure "$WORK/ref.time" /usr/bin/python3 "$TOOLS/ref_load_pandas.py" "$FEC" \
    --journaux "$WORK/in/FEC_JOURNAUX.ORV" --out "$WORK/ref/out.txt") >"$WORK/ref.out" 2>&1

read -r orv_s orv_kb orv_u orv_k <"$WORK/orv.time"
read -r ref_s ref_kb ref_u ref_k <"$WORK/ref.time"
orv_cpu=$(awk -v u="$orv_u" -v k="$orv_k" 'BEGIN { print u + k }')
ref_cpu=$(awk -v u="$ref_u" -v k="$ref_k" 'BEGIN { print u + k }')
grep -E 'BM_FecCharger' "$WORK/orv.out" || { cat "$WORK/orv.out"; exit 1; }
echo "lignes             : $LINES ($(du -m "$FEC" | cut -f1) Mo)"
echo "Orvane FEC_CHARGER : ${orv_s} s (processeur ${orv_cpu} s), pic mémoire $((orv_kb / 1024)) Mio (fichier traité + classeur)"
echo "pandas (référence) : ${ref_s} s (processeur ${ref_cpu} s), pic mémoire $((ref_kb / 1024)) Mio (fichier traité seul)"
awk -v a="$orv_s" -v b="$ref_s" -v c="$orv_kb" -v d="$ref_kb" -v e="$orv_cpu" -v f="$ref_cpu" \
    'BEGIN { printf "rapport            : %.1f fois plus rapide (%.1f en temps processeur), %.2f de la mémoire de la référence\n", b / a, f / e, c / d }'
