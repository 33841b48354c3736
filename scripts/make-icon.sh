#!/usr/bin/env bash
# Renders the icon's source drawing, main/icon/velkorane.svg, at the sizes that
# Windows asks for (16, 24 and 32 px for lists and the Send To menu, 48 for
# Explorer's icon view, 256 for its large views) and packs them into
# main/icon/velkorane.ico, which is checked in beside the drawing so that the
# build needs neither tool. Run it after changing the drawing.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
# Usage: scripts/make-icon.sh [output.ico]   (default: main/icon/velkorane.ico)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source=$root/main/icon/velkorane.svg
output=${1:-$root/main/icon/velkorane.ico}

for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "make-icon: $tool is missing (apt-get install librsvg2-bin icoutils)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

images=()
for size in 16 24 32 48 256; do
  rsvg-convert --width "$size" --height "$size" --format png "$source" --output "$work/$size.png"
  # The 256 px image goes in as PNG, as Windows Vista and later read it; the
  # small ones as 32-bit bitmaps with alpha, which every version reads.
  if [ "$size" -eq 256 ]; then images+=(--raw="$work/$size.png"); else images+=("$work/$size.png"); fi
done
icotool --create --output="$output" "${images[@]}"
icotool --list "$output"
