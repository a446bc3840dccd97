#!/bin/bash
# The window's start: from the process's start (as the kernel counts it, libraries' loading
# included) to the main window's first paint, under Xvfb, RUNS times (5 by default) in a fresh
# working folder each time, and the median. The program ends itself after that paint
# (ORVANE_FIRST_PAINT=1). Usage: bench/window_start.sh [ORVANE]   (build/orvane by default)
# Needs xvfb-run (xvfb, xauth).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath "${1:-$ROOT/build/orvane}")
RUNS=${RUNS:-5}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# One virtual screen for every run: its own start is not the program's.
xvfb-run -a env BIN="$BIN" RUNS="$RUNS" WORK="$WORK" bash -c '
    for run in $(seq "$RUNS"); do
        rm -rf "$WORK/run" && mkdir "$WORK/run"
        (cd "$WORK/run" && ORVANE_FIRST_PAINT=1 XDG_RUNTIME_DIR="$WORK" timeout 60 "$BIN" 2>&1) |
            sed -n "s/^premier affichage : \([0-9.]*\) s$/\1/p"
    done' >"$WORK/times"
[ "$(wc -l <"$WORK/times")" -eq "$RUNS" ] || { echo "une mesure manque" >&2; exit 1; }
echo "premier affichage, en secondes : $(tr '\n' ' ' <"$WORK/times")"
echo "médiane : $(sort -n "$WORK/times" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') s"
