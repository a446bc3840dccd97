#!/bin/bash
# Does a FEC of COPIES × the lines of SOURCE load within LIMIT_MIB of memory? Builds the large
# file from a generated FEC (SOURCE, for instance a 10 000 000-line file from
# bench/fec_scaling.sh's FEC_CACHE) by repeating its lines COPIES times, each copy's entry numbers
# moved past the previous copy's and its document references given the copy's number, so that
# the references' dictionary grows as in a real file of that size. Then runs FEC_CHARGER's path
# (processed file and workbook included) in a memory cgroup limited to LIMIT_MIB: the kernel
# ends the process if it needs more. Needs root (cgroup v1 memory controller), a build with
# -DORVANE_BUILD_BENCH=ON (BUILD_DIR, default build-bench) and room in WORK_ROOT (default /tmp)
# for the file and its processed copy (about 3 times the source per copy; a file system that
# compresses, such as btrfs mounted with compress-force=zstd, needs about a sixth of that). LARGE_CACHE=folder keeps
# the large file there between runs.
set -euo pipefail
: "${SOURCE:?SOURCE=generated FEC file}" "${COPIES:?COPIES=number of copies}"
: "${LIMIT_MIB:?LIMIT_MIB=memory limit in MiB}"
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
WORK=$(mktemp -d "${WORK_ROOT:-/tmp}/fec_largest.XXXXXX")
GROUP=/sys/fs/cgroup/memory/orvane_fec_largest_$$
cleanup() {
    rmdir "$GROUP" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

cmake --build "$BUILD_DIR" --target fec_load_bench >/dev/null
mkdir -p "$WORK/orv/Exports" "$WORK/orv/Données ORV"
cp "$(dirname "$SOURCE")/FEC_JOURNAUX.ORV" "$WORK/orv/Données ORV/"
FEC=${LARGE_CACHE:-$WORK}/$COPIES/$(basename "$SOURCE")
if [ ! -s "$FEC" ]; then
    mkdir -p "$(dirname "$FEC")"
    head -n 1 "$SOURCE" >"$FEC.part"
    for ((c = 0; c < COPIES; c++)); do
        tail -n +2 "$SOURCE" | LC_ALL=C mawk -F '\t' -v OFS='\t' -v c="$c" \
            'c > 0 { $3 += c * 10000000; $9 = $9 "-" c } 1'
    done >>"$FEC.part"
    mv "$FEC.part" "$FEC"
fi
lines=$(($(wc -l <"$FEC") - 1))
echo "fichier : $lines lignes, $(du -m "$FEC" | cut -f1) Mo"

mkdir "$GROUP"
echo $((LIMIT_MIB * 1024 * 1024)) >"$GROUP/memory.limit_in_bytes"
set +e
(
    cd "$WORK/orv"
    echo $BASHPID >"$GROUP/cgroup.procs"
    ORVANE_FEC_BENCH_FILE=$FEC exec /usr/bin/time -f '%e %M %U %S' -o "$WORK/time" \
        "$BUILD_DIR/bench/fec_load_bench" --benchmark_format=console
) >"$WORK/out" 2>&1
rc=$?
set -e
grep -E '^mesure' "$WORK/out" || grep -oE "ERROR OCCURRED: .*" "$WORK/out" || tail -5 "$WORK/out"
read -r wall kb user sys <"$WORK/time" || true
echo "limite ${LIMIT_MIB} Mio : code de sortie $rc, ${wall:-?} s, processeur $(awk -v u="${user:-0}" -v s="${sys:-0}" 'BEGIN { print u + s }') s, pic $((${kb:-0} / 1024)) Mio, compteur du groupe $(($(cat "$GROUP/memory.max_usage_in_bytes") / 1048576)) Mio (cache des fichiers compris)"
if [ "$rc" = 0 ] && grep -q '^mesure' "$WORK/out"; then
    echo "chargé dans la limite"
elif [ "$rc" = 0 ]; then
    echo "NON chargé : FEC_CHARGER a refusé le fichier (message ci-dessus)"
else
    echo "NON chargé dans la limite : le noyau a arrêté le programme"
fi
