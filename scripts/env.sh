# Shared settings of the build scripts (sourced).
CORVANE_CACHE=${CORVANE_CACHE:-/var/cache/corvane}
export WINEPREFIX=${WINEPREFIX:-$CORVANE_CACHE/wine64}
export WINEDEBUG=-all
CORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CORVANE_BUILD=${CORVANE_BUILD:-$CORVANE_ROOT/build}
CORVANE_DEPS=$(ls -d "$CORVANE_CACHE"/deps-* 2>/dev/null | tail -n 1)
