#!/usr/bin/env bash
# Configures (once) and builds Corvane.dll, the host and the test programs,
# through ccache when it is installed (scripts/env.sh says where it keeps its
# cache); arguments go to the first configuration.
set -euo pipefail
source "$(dirname "$0")/env.sh"
if [ ! -f "$CORVANE_BUILD/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$CORVANE_ROOT" -B "$CORVANE_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$CORVANE_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCORVANE_DEPS="$CORVANE_DEPS" "${launcher[@]}" "$@" >/dev/null
fi
cmake --build "$CORVANE_BUILD" -j "${CORVANE_JOBS:-$(nproc)}"
