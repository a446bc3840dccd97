#!/bin/bash
# FEC_CONTROLER on one generated FEC of LINES lines (1 000 000 by default) beside the pandas version
# of the same rules (bench/fec_check_pandas.py), RUNS times each (3 by default): wall time,
# processor time and peak memory of every run, the medians, and the two count by count (they must
# agree on every rule). Needs a build with -DORVANE_BUILD_BENCH=ON (BUILD_DIR, default
# build-bench), python3-pandas, python3-openpyxl and /usr/bin/time.
set -euo pipefail
TARGET=fec_check_bench
RUNS=${RUNS:-3}
source "$(dirname "$0")/generated_fec.sh"
STEM=$(basename "$FEC" .txt)

measure() {
    local log=$1
    shift
    /usr/bin/time -f '%e %M %U %S' -o "$log" "$@"
}

for run in $(seq "$RUNS"); do
    (cd "$WORK/orv" && ORVANE_FEC_BENCH_FILE=$FEC measure "$WORK/orv.$run.time" \
        "$BUILD_DIR/bench/fec_check_bench") >"$WORK/orv.out" 2>&1 || { cat "$WORK/orv.out"; exit 1; }
    measure "$WORK/ref.$run.time" /usr/bin/python3 "$ROOT/bench/fec_check_pandas.py" "$FEC" \
        >"$WORK/ref.counts"
    read -r s kb u k <"$WORK/orv.$run.time"
    read -r rs rkb ru rk <"$WORK/ref.$run.time"
    echo "run $run : Orvane $s s (processeur $(awk -v u="$u" -v k="$k" 'BEGIN{print u+k}') s, $((kb / 1024)) Mio)" \
         " ; pandas $rs s (processeur $(awk -v u="$ru" -v k="$rk" 'BEGIN{print u+k}') s, $((rkb / 1024)) Mio)"
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
orv_s=$(for r in $(seq "$RUNS"); do cut -d' ' -f1 "$WORK/orv.$r.time"; done | median)
ref_s=$(for r in $(seq "$RUNS"); do cut -d' ' -f1 "$WORK/ref.$r.time"; done | median)
orv_kb=$(for r in $(seq "$RUNS"); do cut -d' ' -f2 "$WORK/orv.$r.time"; done | median)
ref_kb=$(for r in $(seq "$RUNS"); do cut -d' ' -f2 "$WORK/ref.$r.time"; done | median)
ratio=$(for r in $(seq "$RUNS"); do
    paste -d' ' "$WORK/orv.$r.time" "$WORK/ref.$r.time" | awk '{print $5 / $1}'
done | median)
echo "lignes    : $LINES ($(du -m "$FEC" | cut -f1) Mo)"
echo "médianes  : Orvane $orv_s s, pic $((orv_kb / 1024)) Mio ($((orv_kb * 1024 / LINES)) octets par ligne) ;" \
     "pandas $ref_s s, pic $((ref_kb / 1024)) Mio ; rapport médian $ratio"

# The counts of the workbook's summary against those of pandas.
/usr/bin/python3 - "$WORK/orv/Exports/FEC ORV $STEM controle.xlsx" "$WORK/ref.counts" <<'PY'
import sys, openpyxl
rows = openpyxl.load_workbook(sys.argv[1], read_only=True)["SYNTHESE"].iter_rows(min_row=2, max_row=29, values_only=True)
orv = {r[0]: int(r[3] or 0) for r in rows}
ref = {l.split()[0]: int(l.split()[1]) for l in open(sys.argv[2])}
bad = [k for k in ref if orv.get(k) != ref[k]]
print("règles    :", " ".join(f"{k}={orv[k]}" for k in sorted(orv) if orv[k]))
print("accord    :", "toutes les règles" if not bad else "DIFFÉRENCES " + " ".join(f"{k}:{orv.get(k)}/{ref[k]}" for k in bad))
sys.exit(1 if bad else 0)
PY
