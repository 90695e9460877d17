#!/usr/bin/env bash
# Builds the benchmarks (outside the default build) and runs them all, or the
# ones named on the command line (bench_<name>.exe).
set -euo pipefail
here=$(dirname "$0")
"$here/setup.sh"
source "$here/env.sh"
export CORVANE_BUILD=${CORVANE_BENCH_BUILD:-$CORVANE_ROOT/build-bench}
"$here/build.sh" -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF
# As for the tests (scripts/wine-test.sh): without a window manager Wine's
# X11 driver waits for one whenever a window with a caption is hidden or
# destroyed (2 s for the print job's progress dialog), unless it hands no
# window to one. The driver reads the setting when it loads.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=($(cd "$CORVANE_BUILD/bench" 2>/dev/null && ls bench_*.exe 2>/dev/null | sed 's/^bench_//; s/\.exe$//'))
for n in "${names[@]}"; do
  echo "== bench $n"
  (cd "$CORVANE_BUILD/bench" && wine "bench_$n.exe")
done
wineserver -w || true
