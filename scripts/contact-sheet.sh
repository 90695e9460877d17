#!/usr/bin/env bash
# Contact sheets of the window pictures the test programs wrote: every
# <build>/shots/*.png, twenty to a sheet with its name under it, as
# <build>/shots/sheets/sheet-NN.png (ImageMagick's montage), so that one look
# finds what no check can (an empty pane, a black picture, text over text).
# scripts/test.sh makes them after the test programs.
set -euo pipefail
source "$(dirname "$0")/env.sh"
shots=$CORVANE_BUILD/shots
out=$shots/sheets
[ -d "$shots" ] || exit 0
command -v montage >/dev/null || { echo "contact-sheet: no montage (ImageMagick)" >&2; exit 0; }
rm -rf "$out"
mkdir -p "$out"
mapfile -t pictures < <(find "$shots" -maxdepth 1 -name '*.png' | sort)
[ ${#pictures[@]} -gt 0 ] || exit 0
per=20
for ((i = 0; i < ${#pictures[@]}; i += per)); do
  sheet=$(printf '%s/sheet-%02d.png' "$out" $((i / per + 1)))
  montage -label '%t' -pointsize 12 "${pictures[@]:i:per}" -tile 4x5 -geometry '420x320>+6+6' \
    -background '#d0d0d0' "$sheet"
done
echo "contact-sheet: ${#pictures[@]} pictures on $(((${#pictures[@]} + per - 1) / per)) sheets in $out"
