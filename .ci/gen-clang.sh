#!/usr/bin/env bash
# The content generator built with clang and UBSan must write the files the
# g++ build wrote in build/data, byte for byte: nothing in it may depend on
# the compiler's evaluation order or floating-point choices.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
ci_need clang libclang-rt-14-dev

ubsan="-fsanitize=undefined -fno-sanitize-recover=all"
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$ubsan" -DCMAKE_EXE_LINKER_FLAGS="$ubsan" >/dev/null
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 cmake --build build-clang --target syksy_content

if ! diff -r build/data build-clang/data; then
  echo "FAIL: the clang-built generator wrote other files than the g++ one"
  exit 1
fi
echo "clang + UBSan generator: the same $(find build/data -type f | wc -l) files as g++"
