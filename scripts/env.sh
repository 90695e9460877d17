# Shared settings of the build scripts (sourced).
CORVANE_CACHE=${CORVANE_CACHE:-/var/cache/corvane}
export WINEPREFIX=${WINEPREFIX:-$CORVANE_CACHE/wine64}
export WINEDEBUG=-all
CORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CORVANE_BUILD=${CORVANE_BUILD:-$CORVANE_ROOT/build}
CORVANE_DEPS=$(ls -d "$CORVANE_CACHE"/deps-* 2>/dev/null | tail -n 1)
# The compiler cache of scripts/build.sh and scripts/sanitize.sh lies beside
# the dependencies, outside the checkout: a fresh clone on this machine (CI's)
# compiles only what differs from the builds before it. Paths under the
# checkout are hashed relative to it; a precompiled header is hashed by the
# checksum of its inputs written beside it (its own bytes hold the build's
# paths; its defines and times are the build's own), and a header's time does
# not matter (a fresh clone's are all new).
export CCACHE_DIR=${CCACHE_DIR:-$CORVANE_CACHE/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$CORVANE_ROOT}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
export CCACHE_PCH_EXTSUM=${CCACHE_PCH_EXTSUM:-1}
