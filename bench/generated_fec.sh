# Sourced by the benchmark scripts: builds TARGET, generates one FEC of LINES lines (1 000 000 by
# default) into a temporary WORK folder removed at exit, and prepares WORK/orv as Orvane's working
# directory. Sets ROOT, BUILD_DIR, TOOLS, WORK and FEC.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
LINES=${LINES:-1000000}
TOOLS=$ROOT/../shared/tools
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cmake --build "$BUILD_DIR" --target "$TARGET" >/dev/null
/usr/bin/python3 "$TOOLS/gen_fec.py" --lines "$LINES" --seed 1 --sep tab --out "$WORK/in" >/dev/null
FEC=$(ls "$WORK"/in/*FEC*.txt)
mkdir -p "$WORK/orv/Exports" "$WORK/orv/Données ORV"
cp "$WORK/in/FEC_JOURNAUX.ORV" "$WORK/orv/Données ORV/"
