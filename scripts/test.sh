#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test program under
# Wine, each in a virtual X display of its own so that tests can create windows.
set -euo pipefail
here=$(dirname "$0")
"$here/setup.sh"
"$here/build.sh"
source "$here/env.sh"
# Each test program runs in a Wine session and a virtual X display of its own
# (scripts/wine-test.sh, CTest's command for it), so they run side by side.
ctest --test-dir "$CORVANE_BUILD" -j "$(nproc)" --output-on-failure "$@"
# The portable files and their tests again, natively under the address and
# undefined-behaviour sanitizers (cmake/sanitize/).
"$here/sanitize.sh"
