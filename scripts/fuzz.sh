#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/*_fuzz.cpp), or only those named after SECONDS, in the
# sanitizers' build (scripts/sanitize.sh) and runs each for SECONDS (default 60), two at a time.
# Each target starts from its seeds in fuzz/corpus/<name without _fuzz>; what it learns goes to a
# scratch corpus in the build folder, so the seeds stay small. A crash, leak or timeout is kept in
# fuzz/crashes/<name>/ to become a test fixture, and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
source scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build="${FUZZ_BUILD_DIR:-build-sanitize}"
# Absolute paths: some targets work inside a temporary folder of their own.
here=$PWD
abs_build=$(realpath -m "$build")
configure_checked_build "$build"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
start=$(date +%s)
cmake --build "$build" -j2 --target "${targets[@]}" >&2
echo "fuzz build: $(( $(date +%s) - start )) s" >&2

mkdir -p "$build/fuzz-logs"
run_one() {
  local name=$1
  local corpus="$abs_build/fuzz-corpus/$name" crashes="$here/fuzz/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  local seeds=()
  [ -d "fuzz/corpus/${name%_fuzz}" ] && seeds=("$here/fuzz/corpus/${name%_fuzz}")
  local dict=()
  [ -f "fuzz/$name.dict" ] && dict=("-dict=$here/fuzz/$name.dict")
  [ -f "fuzz/${name%_fuzz}.dict" ] && dict=("-dict=$here/fuzz/${name%_fuzz}.dict")
  local status=0
  ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/$name" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" "${dict[@]}" \
    "$corpus" "${seeds[@]}" > "$build/fuzz-logs/$name.log" 2>&1 || status=$?
  rmdir "$crashes" 2> /dev/null || true
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$name.log" |
    grep -o '[0-9]*$' || echo "?")
  if [ "$status" -eq 0 ]; then
    echo "$name: ${runs} exécutions, rien trouvé"
  else
    echo "$name: ÉCHEC (code $status), voir $build/fuzz-logs/$name.log et fuzz/crashes/$name/"
    return 1
  fi
}

# Two targets at a time, one per core.
failed=0
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge 2 ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
