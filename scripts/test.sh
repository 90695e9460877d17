#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test program under
# Wine, in a virtual X display so that tests can create windows.
set -euo pipefail
here=$(dirname "$0")
"$here/setup.sh"
"$here/build.sh"
source "$here/env.sh"
# Wine starts its service processes (services, explorer, rpcss ...) from the
# first program of a session, and they inherit that program's open files: were
# that a test, CTest would wait for its output to close until every other
# test had ended, and the test would hold its slot all along. A resident
# command interpreter, reading a pipe only this script holds, is started
# first with its output discarded and owns the services for the whole run;
# it is stopped after the tests. Wine's processes end inside the display's
# lifetime (wineserver -w), so nothing outlives the virtual X server.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  keep=$(mktemp -u); mkfifo "$keep"
  wine cmd.exe <"$keep" >/dev/null 2>&1 &
  keeper=$!
  exec 3>"$keep"; rm -f "$keep"
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 3>&-
  ctest --test-dir "$0" -j "$(nproc)" --output-on-failure "$@" 3>&-; status=$?
  exec 3>&-; kill "$keeper" 2>/dev/null
  wineserver -w; exit $status' \
  "$CORVANE_BUILD" "$@"
# The portable files and their tests again, natively under the address and
# undefined-behaviour sanitizers (cmake/sanitize/).
"$here/sanitize.sh"
