#!/usr/bin/env bash
# Sets up the machine, builds everything and starts the host program, which
# loads Corvane.dll and runs the program's main job.
set -euo pipefail
here=$(dirname "$0")
"$here/setup.sh"
"$here/build.sh"
source "$here/env.sh"
cd "$CORVANE_BUILD"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  'wine TalvornHost.exe "$@"; status=$?; wineserver -w; exit $status' TalvornHost "$@"
