#!/usr/bin/env bash
# Installs what the build needs on a Debian 12 machine (run as root) and
# cross-builds the image libraries for MinGW-w64 into a cache outside the
# checkout. Every step checks first, so a second run does nothing.
set -euo pipefail

CACHE=${CORVANE_CACHE:-/var/cache/corvane}
DEPS_KEY=jt2.1.5-2_png1.6.39-2+deb12u5_tiff4.5.0-6+deb12u4_v1
DEPS=$CACHE/deps-$DEPS_KEY
export WINEPREFIX=${WINEPREFIX:-$CACHE/wine64}
export WINEDEBUG=-all

PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev
  wine wine64 xvfb xauth googletest nasm dpkg-dev cmake ninja-build
  imagemagick libimage-exiftool-perl libtiff-tools libjpeg-turbo-progs dcraw
  clang-format libvips-tools exiv2 netpbm ghostscript ccache
  g++ zlib1g-dev libpng-dev libjpeg-dev xdotool openbox x11-utils universal-ctags python3"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "setup: installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# The fonts a Windows program expects: Marlett (the caption buttons' glyphs),
# Tahoma (what "MS Shell Dlg" stands for), MS Sans Serif and the system
# fonts; without them a dialog falls back to a wider Linux font and its
# caption buttons read "0 1 r". They are linked into the prefix below
# (scripts/wine-fonts.sh).
if ! dpkg-query -W -f='${Status}' fonts-wine 2>/dev/null | grep -q "ok installed"; then
  echo "setup: installing fonts-wine"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends fonts-wine >/dev/null
fi

TOOLCHAIN=$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake

# Debian's source packages (deb-src), which the two steps below fetch from.
enable_sources() {
  if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      # Sources from the main archive only: the security archive serves none.
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           !/debian-security/ { sub(/Types: deb\n/, "Types: deb deb-src\n") } { print }' \
        /etc/apt/sources.list.d/debian.sources >/tmp/corvane-debian.sources
      cp /tmp/corvane-debian.sources /etc/apt/sources.list.d/debian.sources
    else
      grep -v security /etc/apt/sources.list | sed -n 's/^deb /deb-src /p' >/etc/apt/sources.list.d/corvane-src.list
    fi
    apt-get update -qq
  fi
}

if [ ! -f "$DEPS/.done" ]; then
  echo "setup: building libjpeg-turbo, libpng and libtiff for MinGW into $DEPS"
  src=$CACHE/src-$DEPS_KEY
  mkdir -p "$src"
  enable_sources
  (cd "$src" && [ -d libjpeg-turbo-2.1.5 ] || apt-get source -qq libjpeg-turbo=1:2.1.5-2 >/dev/null)
  (cd "$src" && [ -d libpng1.6-1.6.39 ] || apt-get source -qq libpng1.6=1.6.39-2+deb12u5 >/dev/null)
  (cd "$src" && [ -d tiff-4.5.0 ] || apt-get source -qq tiff=4.5.0-6+deb12u4 >/dev/null)
  jobs=$(nproc)
  build() { # name srcdir args...
    local name=$1 dir=$2; shift 2
    rm -rf "$src/build-$name"
    cmake -S "$dir" -B "$src/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" -DCMAKE_PREFIX_PATH="$DEPS" \
      -DCORVANE_DEPS="$DEPS" "$@" >"$src/build-$name.log" 2>&1
    cmake --build "$src/build-$name" -j "$jobs" >>"$src/build-$name.log" 2>&1
    cmake --install "$src/build-$name" >>"$src/build-$name.log" 2>&1
  }
  build jpeg "$src/libjpeg-turbo-2.1.5" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF
  build png "$src/libpng1.6-1.6.39" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
  tiffdir=$(find "$src/tiff-4.5.0" -maxdepth 1 -name 'libtiff-v*' -type d | head -1)
  [ -n "$tiffdir" ] || tiffdir=$src/tiff-4.5.0
  build tiff "$tiffdir" -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
    -Dtiff-contrib=OFF -Dtiff-docs=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
    -Dlerc=OFF -Djpeg=ON -Dzlib=ON -Dlibdeflate=OFF -Dpixarlog=OFF
  touch "$DEPS/.done"
fi

# The metadata tool's sample images (camera files of dozens of makers, the
# t/images folder of Debian's source package of the installed exiftool),
# which the property pages' tests read; those tests skip their table when
# the download fails.
SAMPLES=$CACHE/exiftool-samples
if [ ! -f "$SAMPLES/.done" ]; then
  version=$(dpkg-query -W -f='${Version}' libimage-exiftool-perl)
  work=$(mktemp -d)
  enable_sources
  if (cd "$work" && apt-get source --download-only -qq "libimage-exiftool-perl=$version" >/dev/null 2>&1) &&
    orig=$(ls "$work"/libimage-exiftool-perl_*.orig.tar.* 2>/dev/null | head -n 1) && [ -n "$orig" ]; then
    echo "setup: unpacking exiftool's sample images into $SAMPLES"
    rm -rf "$SAMPLES" && mkdir -p "$SAMPLES"
    tar -xf "$orig" -C "$SAMPLES" --strip-components=3 --wildcards '*/t/images/*'
    touch "$SAMPLES/.done"
  else
    echo "setup: exiftool's sample images are unavailable (the property pages' camera-file tests skip)"
  fi
  rm -rf "$work"
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: creating the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
"$(dirname "$0")/wine-fonts.sh" "$WINEPREFIX"

# The compiler cache of scripts/build.sh and scripts/sanitize.sh (its
# settings that depend on the checkout are in scripts/env.sh): precompiled
# headers are hashed by their contents, their defines and the build's time
# macros are the build's own, and a header's times do not matter (a fresh
# clone's are all new).
if [ ! -f "$CACHE/ccache/ccache.conf" ]; then
  mkdir -p "$CACHE/ccache"
  printf '%s\n' "max_size = 10G" "hash_dir = false" \
    "sloppiness = pch_defines,time_macros,include_file_mtime,include_file_ctime" >"$CACHE/ccache/ccache.conf"
fi
