#!/usr/bin/env bash
# Builds Orvane into build/ and starts it; every argument goes to the program (--eval, --run, --batch).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}"
configure_build
cmake --build build -j2 --target orvane >&2
exec build/orvane "$@"
