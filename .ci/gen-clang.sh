#!/usr/bin/env bash
# The content generator built with clang and UBSan must write the files the
# g++ build wrote in build/data, byte for byte: nothing in it may depend on
# the compiler's evaluation order or floating-point choices.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
ci_need clang libclang-rt-14-dev

ubsan="-fsanitize=undefined -fno-sanitize-recover=all"
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$ubsan" -DCMAKE_EXE_LINKER_FLAGS="$ubsan" >/dev/null
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 cmake --build build-clang --target syksy_content

status=0
[ "$(ls build/data)" = "$(ls build-clang/data)" ] || { echo "FAIL: not the same files"; status=1; }
for f in build/data/*; do
  cmp "$f" "build-clang/data/${f##*/}" || status=1
done
[ "$status" -eq 0 ] && echo "clang + UBSan generator: the same $(ls build/data | wc -l) files as g++"
exit "$status"
