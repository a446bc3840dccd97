#!/usr/bin/env bash
# Builds the window, starts it under Xvfb in an empty working directory, types 1+1, presses
# EVALUER and saves the picture as docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_build
cmake --build build -j2 --target orvane_screenshot >&2

root="$PWD"
out="$root/docs/screenshot.png"
mkdir -p docs
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A settings file of its own, so that the user's settings do not show in the picture.
(cd "$work" && ORVANE_CONFIG="$work/orvane.toml" \
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    "$root/build/tests/ui/orvane_screenshot" "$out")
echo "$out"
