#!/usr/bin/env bash
# Makes the splash and About pictures (bmp/Splash_s.bmp for the full
# editions, bmp/Splash_v.bmp for the viewer) in the given folder with
# ImageMagick: 400 x 400 pixels, 24-bit BMP.
set -euo pipefail
out="${1:?usage: make-splash.sh <folder>}"
mkdir -p "$out/bmp"
# A font ImageMagick can reach: the first TrueType font fontconfig lists, if any.
font=$(fc-list 2>/dev/null | grep -m1 -o '^[^:]*\.ttf' || true)
make() {
  convert -size 400x400 gradient:"$2"-"$3" ${font:+-font "$font"} \
    -fill white -gravity center -pointsize 36 -annotate +0-40 "$1" \
    -pointsize 14 -annotate +0+20 "photo browser" \
    -type TrueColor BMP3:"$out/bmp/$4"
}
make "TALVORN Studio" "#1d3557" "#457b9d" Splash_s.bmp
make "TALVORN Viewer" "#2d6a4f" "#74c69d" Splash_v.bmp
