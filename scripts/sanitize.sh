#!/usr/bin/env bash
# Builds the library's portable files and their tests natively under the
# address and undefined-behaviour sanitizers (cmake/sanitize/) and runs them:
# scripts/sanitize.sh [--thread] [build | test] [CTEST ARGUMENTS...] (both
# steps when neither is named). With --thread, the same files and the tests
# that run threads over them under the thread sanitizer instead. Incremental:
# the build folder is $CORVANE_BUILD/sanitize (sanitize-thread); ccache is
# used when it is installed. CORVANE_JOBS, when set, caps the build's and the
# tests' parallel jobs (as for scripts/build.sh).
set -euo pipefail
source "$(dirname "$0")/env.sh"
sanitizer=address
out="$CORVANE_BUILD/sanitize"
if [ "${1:-}" = --thread ]; then
  sanitizer=thread
  out="$CORVANE_BUILD/sanitize-thread"
  shift
fi
step=all
case "${1:-}" in build | test) step=$1; shift ;; esac
if [ "$step" != test ]; then
  if [ ! -f "$out/build.ninja" ]; then
    launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
    cmake -S "$CORVANE_ROOT/cmake/sanitize" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
      -DCORVANE_SANITIZER=$sanitizer "${launcher[@]}" >/dev/null
  fi
  cmake --build "$out" -j "${CORVANE_JOBS:-$(nproc)}"
fi
if [ "$step" != build ]; then
  ctest --test-dir "$out" -j "${CORVANE_JOBS:-$(nproc)}" --output-on-failure "$@"
fi
