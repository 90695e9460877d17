#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test program under
# Wine, in a virtual X display so that tests can create windows.
set -euo pipefail
here=$(dirname "$0")
"$here/setup.sh"
"$here/build.sh"
source "$here/env.sh"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$CORVANE_BUILD" -j "$(nproc)" --output-on-failure "$@" || status=$?
wineserver -w || true
exit $status
