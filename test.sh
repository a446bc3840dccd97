#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_build
cmake --build build -j2
status=0
ctest --test-dir build --output-on-failure -j2 --timeout 600 || status=$?
# Which tests skipped, and why (a fresh clone has no shared files beside it): GoogleTest writes
# the reason on the line after its "Skipped" mark, which CTest keeps in its log.
skipped=$(awk '/^\[ RUN +\] / { name = $NF }
               reason { print "  " name " : " $0; reason = 0 }
               /: Skipped$/ { reason = 1 }' build/Testing/Temporary/LastTest.log | sort -u)
if [ -n "$skipped" ]; then
  echo "$(grep -c . <<<"$skipped") test(s) ignoré(s) :" >&2
  echo "$skipped" >&2
fi
exit "$status"
