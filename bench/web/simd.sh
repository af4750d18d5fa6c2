#!/usr/bin/env bash
# The 3D scenes' frames in WebAssembly with and without SIMD, against native,
# measured in turn (ROUNDS times) so the machine's load falls on each alike.
# Needs `make web` and `make build` first; builds the plain and SIMD web
# libraries in build-web-plain/ and build-web-simd/.
#   bench/web/simd.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
export NODE_PATH=/usr/share/nodejs
out=build-web-bench
mkdir -p $out
libs="demo/libsyksy_scenes.a demo/libsyksy_demo.a engine3d/libsyksy_engine3d.a
      raster/libsyksy_raster.a simd/libsyksy_simd.a assets/libsyksy_assets.a
      music/libsyksy_music.a demo/libsyksy_data.a"
incs="-Iengine3d -Idemo -Iraster -Iassets -Imusic -Isimd"
for v in plain simd; do
  b=build-web-$v
  emcmake cmake -S . -B $b -G Ninja -DCMAKE_BUILD_TYPE=Release -DSYKSY_DATA_DIR="$PWD/build/data" \
    -DSYKSY_WEB_SIMD=$([ $v = simd ] && echo ON || echo OFF) > /dev/null
  cmake --build $b --target syksy_scenes syksy_demo syksy_music > /dev/null
  flags=$([ $v = simd ] && echo "-msimd128 -msse2" || true)
  # shellcheck disable=SC2086
  em++ -std=c++20 -O3 $flags -include web/compat.h $incs bench/web/scene_frames.cpp \
    -o $out/$v.js $(for l in $libs; do echo $b/$l; done) -sINITIAL_MEMORY=64MB \
    -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node
done
# shellcheck disable=SC2046
g++ -std=c++20 -O3 $incs bench/web/scene_frames.cpp -o $out/native \
  $(for l in $libs; do echo build/$l; done) -ljpeg
for _ in $(seq "$rounds"); do
  printf 'wasm plain  '; node --no-experimental-fetch $out/plain.js
  printf 'wasm simd   '; node --no-experimental-fetch $out/simd.js
  printf 'native      '; $out/native
done
