#!/usr/bin/env bash
# Builds the window, starts it under Xvfb in an empty working directory, types 1+1, presses
# EVALUER and saves the picture as docs/screenshot.png; then pictures the formula box's colours
# and completion list (docs/formula_box.png) and the progress window of a long loop
# (docs/progress.png), and the window "Historique" over a journal of earlier runs
# (docs/history.png). BUILD_DIR chooses the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
root="$PWD"
build="${BUILD_DIR:-build}"
[[ "$build" = /* ]] || build="$root/$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build "$build" -j2 --target orvane_screenshot >&2

out="$root/docs/screenshot.png"
mkdir -p docs
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A settings file of its own, so that the user's settings do not show in the picture.
(cd "$work" && ORVANE_CONFIG="$work/orvane.toml" \
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    "$build/tests/ui/orvane_screenshot" "$out" "$root/docs/formula_box.png" \
    "$root/docs/progress.png" "$root/docs/history.png")
echo "$out" "$root/docs/formula_box.png" "$root/docs/progress.png" "$root/docs/history.png"
