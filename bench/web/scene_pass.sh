#!/usr/bin/env bash
# CPU time of one frame pass of scenes 5 and 8 through the capture tool,
# natively and under node: a capture started at the scene and run to its end,
# less one run to its start, over the scene's passes. The builds take turns
# each round, so the machine's load falls on each alike.
#   bench/web/scene_pass.sh [ROUNDS]   (after make build and make web)
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
build=${SYKSY_BUILD:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# scene, start and end (s of the song), passes between them
scenes=("5 65.9 87.8 1316" "8 120.75 137.2 987")
runs=("native plain|SYKSY_SIMD=plain $build/syksy-capture"
      "native sse2|SYKSY_SIMD=sse2 $build/syksy-capture"
      "native avx2|SYKSY_SIMD=avx2 $build/syksy-capture"
      "node plain|SYKSY_SIMD=plain node build-web/syksy-capture.js"
      "node simd128|SYKSY_SIMD=simd128 node build-web-simd/syksy-capture.js")
cpu() {  # SECONDS SCENE COMMAND...: user + system CPU seconds of one capture
  local s=$1 n=$2
  shift 2
  /usr/bin/time -f '%U %S' -o "$out/t" env "$@" --out "$out/c" --quiet --every 100000 --scene "$n" \
    --seconds "$s" > /dev/null 2>&1
  awk '{print $1 + $2}' "$out/t"
}
for _ in $(seq "$rounds"); do
  for sc in "${scenes[@]}"; do
    read -r n from to passes <<< "$sc"
    for r in "${runs[@]}"; do
      # shellcheck disable=SC2086
      a=$(cpu "$to" "$n" ${r#*|}) b=$(cpu "$from" "$n" ${r#*|})
      awk -v l="${r%%|*}" -v n="$n" -v a="$a" -v b="$b" -v p="$passes" \
        'BEGIN{printf "scene %s  %-13s %.2f ms a pass\n", n, l, (a - b) * 1000 / p}'
    done
  done
done
