#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test program under
# Wine, in a virtual X display so that tests can create windows.
set -euo pipefail
here=$(dirname "$0")
"$here/setup.sh"
"$here/build.sh"
source "$here/env.sh"
# Wine starts its service processes (services, explorer, rpcss ...) from the
# first program of a session, and they inherit that program's standard
# error: were that a test, CTest would wait for its output to close until
# every other test had ended, and the test would hold its slot all along. A
# resident command interpreter, started first with its output discarded,
# owns the services for the whole run; closing its input ends it.
# Wine's processes end inside the display's lifetime (wineserver -w), so
# nothing outlives the virtual X server.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  exec 3> >(exec wine cmd.exe >/dev/null 2>&1)
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
  ctest --test-dir "$0" -j "$(nproc)" --output-on-failure "$@"; status=$?
  exec 3>&-
  wineserver -w; exit $status' \
  "$CORVANE_BUILD" "$@"
# The portable files and their tests again, natively under the address and
# undefined-behaviour sanitizers (cmake/sanitize/).
"$here/sanitize.sh"
