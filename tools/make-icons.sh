#!/usr/bin/env bash
# Regenerates the desktop icons under assets/icons/ (the hicolor theme's sizes, installed
# as share/icons/hicolor/SIZE/apps/vexalone.png) from the window's 48 x 48 icon,
# assets/icon.png. Needs ImageMagick. Run it after changing assets/icon.png and commit
# the results; the output does not depend on the time or the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

source=assets/icon.png
sizes=(16 32 48 64 128 256)
command -v convert >/dev/null || { echo "make-icons.sh: ImageMagick's convert is missing" >&2; exit 1; }

for size in "${sizes[@]}"; do
    out="assets/icons/${size}x${size}/vexalone.png"
    mkdir -p "$(dirname "$out")"
    # No text chunks and no time stamps, so that a rerun writes the same bytes.
    convert "$source" -filter Lanczos -resize "${size}x${size}" -strip \
        -define png:exclude-chunks=date,time "PNG32:$out"
    echo "$out"
done
