#!/bin/bash
# Loads one generated FEC of LINES lines (1 000 000 by default) with Orvane's FEC_CHARGER path
# (processed text file and workbook included) and with the pandas reference pipeline, and prints
# wall time and peak memory of both. Needs a build with -DORVANE_BUILD_BENCH=ON (BUILD_DIR,
# default build-bench), python3-pandas, and /usr/bin/time.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
LINES=${LINES:-1000000}
TOOLS=$ROOT/../shared/tools
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cmake --build "$BUILD_DIR" --target fec_load_bench >/dev/null
/usr/bin/python3 "$TOOLS/gen_fec.py" --lines "$LINES" --seed 1 --sep tab --out "$WORK/in" >/dev/null
FEC=$(ls "$WORK"/in/*FEC*.txt)
mkdir -p "$WORK/orv/Exports" "$WORK/orv/Données ORV" "$WORK/ref"
cp "$WORK/in/FEC_JOURNAUX.ORV" "$WORK/orv/Données ORV/"

# Peak resident memory (kB) and wall time (s) of a command, from GNU time.
measure() {
    local log=$1
    shift
    /usr/bin/time -f '%e %M' -o "$log" "$@"
}

(cd "$WORK/orv" && ORVANE_FEC_BENCH_FILE=$FEC measure "$WORK/orv.time" \
    "$BUILD_DIR/bench/fec_load_bench" --benchmark_format=console) >"$WORK/orv.out" 2>&1
(cd "$WORK/ref" && measure "$WORK/ref.time" /usr/bin/python3 "$TOOLS/ref_load_pandas.py" "$FEC" \
    --journaux "$WORK/in/FEC_JOURNAUX.ORV" --out "$WORK/ref/out.txt") >"$WORK/ref.out" 2>&1

read -r orv_s orv_kb <"$WORK/orv.time"
read -r ref_s ref_kb <"$WORK/ref.time"
grep -E 'BM_FecCharger' "$WORK/orv.out" || { cat "$WORK/orv.out"; exit 1; }
echo "lignes             : $LINES ($(du -m "$FEC" | cut -f1) Mo)"
echo "Orvane FEC_CHARGER : ${orv_s} s, pic mémoire $((orv_kb / 1024)) Mio (fichier traité + classeur)"
echo "pandas (référence) : ${ref_s} s, pic mémoire $((ref_kb / 1024)) Mio (fichier traité seul)"
awk -v a="$orv_s" -v b="$ref_s" -v c="$orv_kb" -v d="$ref_kb" \
    'BEGIN { printf "rapport            : %.1f fois plus rapide, %.2f de la mémoire de la référence\n", b / a, c / d }'
