#!/usr/bin/env bash
# Makes the thumbnail grid's bitmaps in <folder>/bmp with ImageMagick: the
# 66 cell frames (thumbSSS[S]_X.bmp for the sizes 080..240 and styles A..F,
# thumb080W[S]_A..C.bmp for the wide 80-pixel cells; "S" the selected
# frame), the marks (Raw, RotateR/L with their selected forms, 000519 and
# 000520 for collections A and B) and the class bitmaps A01..F03.
# 24-bit BMP.
set -euo pipefail
out="${1:?usage: make-thumb-bitmaps.sh <folder>}"
mkdir -p "$out/bmp"
cd "$out/bmp"
# A frame of w x h: a rounded panel with a thin edge; the selected panel blue.
frame() {
  local w=$1 h=$2 fill=$3 edge=$4 name=$5
  convert -size "${w}x${h}" xc:white -fill "$fill" -stroke "$edge" \
    -draw "roundrectangle 1,1 $((w - 2)),$((h - 2)) 8,8" -type TrueColor BMP3:"$name"
}
styles=(A B C D E F)
for px in 80 120 160 200 240; do
  p=$(printf '%03d' "$px")
  for i in 0 1 2 3 4 5; do
    h=$((px + 70 - 10 * (i % 3)))
    frame $((px + 40)) "$h" "#eef1f4" "#9aa5b1" "thumb${p}_${styles[$i]}.bmp"
    frame $((px + 40)) "$h" "#3a6ea5" "#1d3557" "thumb${p}S_${styles[$i]}.bmp"
  done
done
for i in 0 1 2; do
  frame 140 $((150 - 10 * i)) "#eef1f4" "#9aa5b1" "thumb080W_${styles[$i]}.bmp"
  frame 140 $((150 - 10 * i)) "#3a6ea5" "#1d3557" "thumb080WS_${styles[$i]}.bmp"
done
# 16 x 16 marks: a letter or an arrow on a small plate.
mark() {
  convert -size 16x16 xc:white -fill "$2" -draw "roundrectangle 0,0 15,15 3,3" \
    -fill white -draw "$3" -type TrueColor BMP3:"$1"
}
mark Raw.bmp "#8d5a97" "rectangle 4,3 6,12 rectangle 6,3 10,5 rectangle 9,5 11,7 rectangle 6,7 10,8 rectangle 8,8 11,12"
mark RawS.bmp "#5b2a86" "rectangle 4,3 6,12 rectangle 6,3 10,5 rectangle 9,5 11,7 rectangle 6,7 10,8 rectangle 8,8 11,12"
mark RotateR.bmp "#457b9d" "polygon 3,6 10,6 10,3 14,8 10,13 10,10 3,10"
mark RotateRS.bmp "#1d3557" "polygon 3,6 10,6 10,3 14,8 10,13 10,10 3,10"
mark RotateL.bmp "#457b9d" "polygon 13,6 6,6 6,3 2,8 6,13 6,10 13,10"
mark RotateLS.bmp "#1d3557" "polygon 13,6 6,6 6,3 2,8 6,13 6,10 13,10"
# Collection marks: white is made transparent when they are loaded.
convert -size 16x16 xc:white -fill "#e07a5f" -draw "circle 8,8 8,2" -type TrueColor BMP3:000519.bmp
convert -size 16x16 xc:white -fill "#3d405b" -draw "circle 8,8 8,2" -type TrueColor BMP3:000520.bmp
# Class bitmaps, 12 x 11: a black shape on white (black turns white on the
# marked icon, white turns the mark colour).
shapes=("circle 6,5 6,1" "rectangle 2,1 9,8" "polygon 6,0 11,9 1,9" "polygon 6,0 11,5 6,10 1,5"
        "rectangle 5,0 6,10 rectangle 1,4 10,5" "polygon 1,1 10,1 10,9" "ellipse 6,5 5,3 0,360")
i=0
for name in A01 A02 A03 B01 B02 B03 B04 C01 C02 C03 D01 D02 D03 E01 E02 E03 F01 F02 F03; do
  convert -size 12x11 xc:white -fill black -draw "${shapes[$((i % ${#shapes[@]}))]}" -type TrueColor BMP3:"$name.bmp"
  i=$((i + 1))
done
