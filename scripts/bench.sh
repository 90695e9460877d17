#!/usr/bin/env bash
# Builds the benchmarks (outside the default build) and runs them all, or the
# ones named on the command line (bench_<name>.exe).
set -euo pipefail
here=$(dirname "$0")
"$here/setup.sh"
source "$here/env.sh"
export CORVANE_BUILD=${CORVANE_BENCH_BUILD:-$CORVANE_ROOT/build-bench}
"$here/build.sh" -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF
names=("$@")
[ ${#names[@]} -gt 0 ] || names=($(cd "$CORVANE_BUILD/bench" 2>/dev/null && ls bench_*.exe 2>/dev/null | sed 's/^bench_//; s/\.exe$//'))
for n in "${names[@]}"; do
  echo "== bench $n"
  (cd "$CORVANE_BUILD/bench" && wine "bench_$n.exe")
done
wineserver -w || true
