#!/usr/bin/env bash
# The core's test programs built with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as
# errors and ORV_ASSERT active, and run; the same build gives the fuzz targets (scripts/fuzz.sh).
# The window's tests stay out: Qt is not built with the sanitizers. Then the FEC loader's tests,
# the one code that runs on two threads, under ThreadSanitizer in a build of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_checked_build build-sanitize
# Every core test program, found as CMake finds them: one per folder of tests/ holding tests.
targets=(orvane)
for dir in tests/*/; do
  name=$(basename "$dir")
  [ "$name" = ui ] && continue
  # A large family's tests sit in its rooms (tests/fec/sql/…).
  [ -n "$(find "$dir" -name '*_test.cpp' -print -quit)" ] && targets+=("${name}_tests")
done
cmake --build build-sanitize -j2 --target "${targets[@]}"
# Leaks are reported here as in the fuzzers: the core's tests free what they take. The one
# allocation a library keeps (the MDB Tools driver's) is suppressed by name in its own file.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/scripts/leak_suppressions.txt" \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j2 --timeout 900 -E '^ui\.'

# The FEC loader reads a file in two parts and derives its columns on two threads, and writes the
# workbook beside the processed file, whose lines the workbook's thread then helps to write while
# a third thread writes them to the disk; the multi-FEC reader shares its line reader.
configure_thread_checked_build build-tsan
cmake --build build-tsan -j2 --target fec_tests session_tests base_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/fec_tests \
  --gtest_filter='LoaderTest.*:HostileTest.*:StoreTest.*:RealFecTest.*:SharedWritingTest.*:TableTextTest.*'
# A load stopped halfway runs through the session's request, in the session's test program.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/session_tests \
  --gtest_filter='InterruptionTest.*'
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/base_tests \
  --gtest_filter='DirectWriterTest.*'
