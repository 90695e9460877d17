#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test program under
# Wine, in a virtual X display so that tests can create windows.
set -euo pipefail
here=$(dirname "$0")
"$here/setup.sh"
"$here/build.sh"
source "$here/env.sh"
# Wine's processes end inside the display's lifetime (wineserver -w), so
# nothing outlives the virtual X server.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  'ctest --test-dir "$0" -j "$(nproc)" --output-on-failure "$@"; status=$?; wineserver -w; exit $status' \
  "$CORVANE_BUILD" "$@"
# The portable files and their tests again, natively under the address and
# undefined-behaviour sanitizers (cmake/sanitize/).
"$here/sanitize.sh"
