#!/bin/sh
# Renders the PNG sizes of the icon from orvane.svg (needs rsvg-convert, package librsvg2-bin).
# The PNGs are committed so that a build needs no SVG renderer; run this after editing the SVG.
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "${size}x${size}"
    rsvg-convert -w "$size" -h "$size" orvane.svg -o "${size}x${size}/orvane.png"
done
