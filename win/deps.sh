#!/usr/bin/env bash
# The Windows build's libraries, cross-built with mingw-w64 from Debian's
# sources of the versions the desktop build links: SDL 1.2 (SDL.dll),
# libjpeg-turbo, zlib, libpng and googletest (static), installed into
# BUILD/deps. Each is built once; a finished one leaves BUILD/deps/.NAME.
# Usage: win/deps.sh BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
src=$build/debian-src
prefix=$build/deps
host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix
mkdir -p "$prefix"

# The archive is over the network: a failed download is tried again, as for the web.
for try in 1 2 3; do
  bash "$here/../web/debian_sources.sh" "$src" zlib1g:zlib:zlib libpng16-16:libpng1.6:libpng \
    libsdl1.2debian:libsdl1.2:sdl libjpeg62-turbo:libjpeg-turbo:libjpeg-turbo \
    libgtest-dev:googletest:googletest && break
  [ "$try" = 3 ] && { echo "win/deps.sh: could not fetch Debian's sources" >&2; exit 1; }
  echo "win/deps.sh: Debian's sources not fetched (try $try of 3)" >&2
  sleep 10
done

cmake_lib() {  # NAME SOURCE-FOLDER CMAKE-OPTIONS...
  local name=$1 dir=$2
  shift 2
  cmake -S "$dir" -B "$build/deps-build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$here/../cmake/mingw64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >/dev/null
  cmake --build "$build/deps-build/$name" >/dev/null
  cmake --install "$build/deps-build/$name" >/dev/null
}

built() { [ -e "$prefix/.$1" ]; }
done_with() { touch "$prefix/.$1"; echo "win/deps.sh: $1 built"; }

# zlib with Debian's amd64 flags, so deflate writes the same bytes.
if ! built zlib; then
  mkdir -p "$build/deps-build/zlib" "$prefix/lib" "$prefix/include"
  (cd "$build/deps-build/zlib" &&
   for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
            inftrees trees uncompr zutil; do
     $CC -O2 -DUNALIGNED_OK -D_REENTRANT -c "$src/zlib/$c.c" -o $c.o
   done && $host-ar rcs "$prefix/lib/libz.a" ./*.o)
  cp "$src/zlib/zlib.h" "$src/zlib/zconf.h" "$prefix/include/"
  done_with zlib
fi
if ! built libpng; then
  cmake_lib libpng "$src/libpng" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="$prefix"
  done_with libpng
fi
if ! built libjpeg-turbo; then
  cmake_lib libjpeg-turbo "$src/libjpeg-turbo" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  done_with libjpeg-turbo
fi
if ! built googletest; then
  cmake_lib googletest "$src/googletest" -DBUILD_GMOCK=ON
  done_with googletest
fi
if ! built sdl; then
  # SDL's own console main (libSDLmain); stdout stays the console's. The
  # configure script duplicates its standard input, which must be open.
  (cd "$src/sdl" && ./configure --build="$(gcc -dumpmachine)" --host=$host --prefix="$prefix" --disable-stdio-redirect \
     --disable-nasm --disable-pthreads --disable-cdrom --disable-static </dev/null >/dev/null &&
   make -j"$(nproc)" >/dev/null && make install >/dev/null)
  done_with sdl
fi
