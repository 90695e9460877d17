#!/usr/bin/env bash
# Builds the library's portable files and their tests natively under the
# address and undefined-behaviour sanitizers (cmake/sanitize/) and runs them:
# scripts/sanitize.sh [build | test] [CTEST ARGUMENTS...] (both steps when
# neither is named). Incremental: the build folder is $CORVANE_BUILD/sanitize;
# ccache is used when it is installed.
set -euo pipefail
source "$(dirname "$0")/env.sh"
step=all
case "${1:-}" in build | test) step=$1; shift ;; esac
out="$CORVANE_BUILD/sanitize"
if [ "$step" != test ]; then
  if [ ! -f "$out/build.ninja" ]; then
    launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
    cmake -S "$CORVANE_ROOT/cmake/sanitize" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
      "${launcher[@]}" >/dev/null
  fi
  cmake --build "$out" -j "$(nproc)"
fi
if [ "$step" != build ]; then
  ctest --test-dir "$out" -j "$(nproc)" --output-on-failure "$@"
fi
