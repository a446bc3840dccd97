#!/bin/bash
# `orvane --batch` of REQUESTS one-line requests (20 000 by default), this build beside a
# reference build, RUNS times each (3 by default), alternating, each pinned to one core (CORE, 1 by
# default) in a fresh working folder: processor time (user + system) and wall time of every run,
# the medians and their ratio. Two inputs: the same request on every line ("12*34+ABS[-5]"), and a
# different one on every line ("12*34+ABS[-k]"), so that the current expression changes each time.
# Usage: bench/batch.sh REFERENCE_ORVANE [ORVANE]   (ORVANE: build/orvane by default)
# Needs /usr/bin/time and taskset.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
REF=$(realpath "${1:?usage: bench/batch.sh REFERENCE_ORVANE [ORVANE]}")
NEW=$(realpath "${2:-$ROOT/build/orvane}")
REQUESTS=${REQUESTS:-20000}
RUNS=${RUNS:-3}
CORE=${CORE:-1}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

seq "$REQUESTS" | sed 's/.*/12*34+ABS[-5]/' >"$WORK/same.txt"
seq "$REQUESTS" | sed 's/.*/12*34+ABS[-&]/' >"$WORK/varied.txt"

# Processor seconds (user + system), then wall seconds, of one run in a fresh folder.
measure() {
    local bin=$1 input=$2
    rm -rf "$WORK/run" && mkdir "$WORK/run"
    (cd "$WORK/run" && /usr/bin/time -f '%U %S %e' -o "$WORK/time" \
        taskset -c "$CORE" "$bin" --batch <"$input" >"$WORK/out")
    [ "$(wc -l <"$WORK/out")" -eq "$REQUESTS" ] || { echo "$bin: résultats manquants" >&2; exit 1; }
    awk '{printf "%.2f %.2f\n", $1 + $2, $3}' "$WORK/time"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for input in same varied; do
    : >"$WORK/ref.cpu" && : >"$WORK/new.cpu"
    for run in $(seq "$RUNS"); do
        read -r rc rw < <(measure "$REF" "$WORK/$input.txt")
        read -r nc nw < <(measure "$NEW" "$WORK/$input.txt")
        echo "$rc" >>"$WORK/ref.cpu" && echo "$nc" >>"$WORK/new.cpu"
        echo "$input, run $run : référence $rc s processeur ($rw s) ; ce build $nc s processeur ($nw s)"
    done
    r=$(median <"$WORK/ref.cpu") && n=$(median <"$WORK/new.cpu")
    echo "$input, médianes : référence $r s, ce build $n s : $(awk -v r="$r" -v n="$n" \
        'BEGIN{printf "%.1f", (n > 0 ? r / n : 0)}') fois moins de processeur"
done
