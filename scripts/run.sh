#!/usr/bin/env bash
# Sets up the machine, builds everything and starts the program (the host
# loading Corvane.dll) under a virtual display. The run saves screenshots of
# the splash and the browse window (on a folder of sample pictures) to
# build/screenshots (PNG) and closes the window, so it ends by itself. It
# prints what the run's engine did: its state after the start, the first
# sample picture opened through it (with the engine's settings) and its
# state after the end (build/host-run.log).
set -euo pipefail
here=$(dirname "$0")
"$here/setup.sh"
"$here/build.sh"
source "$here/env.sh"
cd "$CORVANE_BUILD"
mkdir -p screenshots
"$CORVANE_ROOT/scripts/make-splash.sh" "$CORVANE_BUILD"
"$CORVANE_ROOT/scripts/make-thumb-bitmaps.sh" "$CORVANE_BUILD"
rm -f screenshots/*.bmp
# A folder of sample pictures the browse window opens on.
samples="$CORVANE_BUILD/samples"
mkdir -p "$samples"
if [ ! -e "$samples/sample12.png" ]; then
  for i in $(seq 1 12); do
    case $((i % 4)) in
      0) ext=png ;; 1) ext=jpg ;; 2) ext=tif ;; *) ext=bmp ;;
    esac
    convert -size 640x480 -seed "$i" plasma:fractal -depth 8 "$samples/sample$i.$ext"
  done
fi
export CORVANE_HOST_FOLDER="$(winepath -w "$samples" 2>/dev/null)"
export CORVANE_HOST_SHOTS="$(winepath -w "$CORVANE_BUILD/screenshots" 2>/dev/null)"
log="$CORVANE_BUILD/host-run.log"
rm -f "$log"
export CORVANE_HOST_LOG="$(winepath -w "$log" 2>/dev/null)"
# winepath starts a Wine session without a display; the program joins a
# session that still runs and then has no windows to show (nor pictures).
wineserver -w
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  'timeout 120 wine TalvornHost.exe "$@"; status=$?; wineserver -w; exit $status' TalvornHost "$@" || status=$?
for shot in screenshots/*.bmp; do
  [ -e "$shot" ] || continue
  convert "$shot" "${shot%.bmp}.png" && rm -f "$shot"
done
ls screenshots
if [ -e "$log" ]; then
  echo "The run's engine ($log):"
  sed 's/^/  /' "$log"
else
  echo "The run wrote no engine log ($log)."
fi
exit $status
