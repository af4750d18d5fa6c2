#!/usr/bin/env bash
# Builds every fuzz target with clang + libFuzzer + ASan + UBSan in its own
# folder and runs each for a while on its seeds (fuzz/corpus/<target>/).
# Usage: fuzz/run.sh [build folder] [seconds per target] [target ...]
# Inputs the fuzzer finds are kept in <build>/corpus/<target>/ (the seeds in
# the repository are only read); a crash, leak, hang or sanitizer report ends
# the run with status 1 and leaves the input in <build>/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}
[ "$seconds" -gt 0 ] || { echo "seconds must be above 0" >&2; exit 2; }
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(ls fuzz/corpus))

sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# ccache only speeds rebuilds where it is installed; nothing depends on it.
cc=()
command -v ccache >/dev/null && cc=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DSYKSY_FUZZ=ON -DSYKSY_UNIT_TESTS_ONLY=ON "${cc[@]}" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O2" -DCMAKE_C_FLAGS_DEBUG="-g -O2" \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" >/dev/null
cmake --build "$build" --target "${targets[@]}"

# Reports name functions and lines when llvm-14's symbolizer is there.
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  echo "== $t: ${seconds} s"
  # Stderr of the target itself (libjpeg's warnings) is dropped; libFuzzer's
  # and the sanitizers' reports still come through.
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=512 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$t-" "$build/corpus/$t" "fuzz/corpus/$t" \
      > "$build/$t.log" 2>&1; then
    tail -n 60 "$build/$t.log"
    echo "== $t: finding, see $build/$t.log and $build/findings/"
    exit 1
  fi
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$build/$t.log" || true
done
