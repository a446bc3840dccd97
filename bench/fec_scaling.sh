#!/bin/bash
# FEC_CHARGER (processed text file and workbook included) on generated FECs of 1, 2, 5 and
# 10 million lines, one after the other: wall time, processor time, peak resident memory and the
# table's own bytes for each, written to WORK/scaling.csv and drawn against the number of lines
# in docs/fec_scaling.png (python3-matplotlib). Needs a build with -DORVANE_BUILD_BENCH=ON
# (BUILD_DIR, default build-bench). SIZES replaces the list of sizes; FEC_CACHE names a folder
# where the generated files are kept between runs (SIZE/ under it), since generating 10 million
# lines takes several minutes.
set -euo pipefail
TARGET=fec_load_bench
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
TOOLS=$ROOT/../shared/tools
SIZES=${SIZES:-1000000 2000000 5000000 10000000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
CACHE=${FEC_CACHE:-$WORK/cache}
cmake --build "$BUILD_DIR" --target "$TARGET" >/dev/null

echo "lignes,secondes,processeur_s,pic_kio,table_octets_par_ligne,table_mio" >"$WORK/scaling.csv"
for lines in $SIZES; do
    dir=$CACHE/$lines
    if [ ! -f "$dir/FEC_JOURNAUX.ORV" ]; then
        mkdir -p "$dir"
        /usr/bin/python3 "$TOOLS/gen_fec.py" --lines "$lines" --seed 1 --sep tab --out "$dir" >/dev/null
    fi
    fec=$(ls "$dir"/*FEC*.txt)
    rm -rf "$WORK/orv"
    mkdir -p "$WORK/orv/Exports" "$WORK/orv/Données ORV"
    cp "$dir/FEC_JOURNAUX.ORV" "$WORK/orv/Données ORV/"
    (cd "$WORK/orv" && ORVANE_FEC_BENCH_FILE=$fec /usr/bin/time -f '%e %M %U %S' -o "$WORK/time" \
        "$BUILD_DIR/bench/fec_load_bench" --benchmark_format=console) >"$WORK/out" 2>&1 ||
        { cat "$WORK/out"; exit 1; }
    read -r wall kb user sys <"$WORK/time"
    # The table's figures, as the benchmark prints them.
    per_line=$(grep '^mesure' "$WORK/out" | grep -o 'octets_par_ligne=[0-9.]*' | cut -d= -f2)
    table=$(grep '^mesure' "$WORK/out" | grep -o 'table_Mio=[0-9.]*' | cut -d= -f2)
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
    echo "$lines,$wall,$cpu,$kb,$per_line,$table" >>"$WORK/scaling.csv"
    echo "$lines lignes : $wall s (processeur $cpu s), pic $((kb / 1024)) Mio, table $table Mio ($per_line octets par ligne)"
done
cat "$WORK/scaling.csv"
/usr/bin/python3 "$ROOT/bench/fec_scaling_plot.py" "$WORK/scaling.csv" "$ROOT/docs/fec_scaling.png"
