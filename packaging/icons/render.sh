#!/usr/bin/env bash
# Renders the program's icon (com.dodoze.ostrel.svg) into the PNG sizes of the hicolor theme.
# Run it after changing the picture and commit the PNGs with it (rsvg-convert: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" com.dodoze.ostrel.svg -o "com.dodoze.ostrel-$size.png"
done
