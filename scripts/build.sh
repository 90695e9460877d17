#!/usr/bin/env bash
# Configures (once) and builds Corvane.dll, the host and the test programs.
set -euo pipefail
source "$(dirname "$0")/env.sh"
if [ ! -f "$CORVANE_BUILD/build.ninja" ]; then
  cmake -S "$CORVANE_ROOT" -B "$CORVANE_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$CORVANE_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCORVANE_DEPS="$CORVANE_DEPS" "$@" >/dev/null
fi
cmake --build "$CORVANE_BUILD" -j "${CORVANE_JOBS:-$(nproc)}"
