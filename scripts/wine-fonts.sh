#!/usr/bin/env bash
# Gives a Wine prefix the fonts a Windows program expects (Debian's
# fonts-wine: Marlett for the caption buttons, Tahoma for "MS Shell Dlg",
# MS Sans Serif, the system fonts): scripts/wine-fonts.sh PREFIX. This Wine
# does not read them from its own data folder, but it reads every font in
# the prefix's C:\windows\Fonts at each start, so each is linked there.
# Each link is made whole or not at all and an existing one is kept, so a
# prefix being copied meanwhile is never half-changed and a second run
# changes nothing. scripts/setup.sh runs it on the base prefix and
# scripts/wine-test.sh on each program's own copy (copies made before the
# fonts were installed get them too).
set -euo pipefail
prefix=${1:?usage: wine-fonts.sh PREFIX}
fonts=$prefix/drive_c/windows/Fonts
[ -d /usr/share/wine/fonts ] && [ -d "$fonts" ] || exit 0
for font in /usr/share/wine/fonts/*; do
  [ -e "$fonts/${font##*/}" ] || ln -s "$font" "$fonts/${font##*/}" 2>/dev/null || true
done
