#!/usr/bin/env bash
# After the tests: the whole capture under ASan + UBSan (its sound and timeline
# must match the plain build's byte for byte), then the real program under
# ThreadSanitizer for 20 s on SDL's dummy drivers and 20 s on x11 under Xvfb.
# Any sanitizer report fails the run. TSAN_X11_RUNS repeats the x11 run.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

ci_need xvfb netpbm
work=$(mktemp -d)
trap 'ci_xvfb_stop; rm -rf "$work"' EXIT
fail=0
# The ThreadSanitizer build uses ccache when the machine has it.
cc=()
command -v ccache >/dev/null && cc=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# --- The whole capture under ASan + UBSan, in the sanitizer build of the tests.
cmake -S . -B build-asan -G Ninja -DSYKSY_SANITIZE=ON -DSYKSY_UNIT_TESTS_ONLY=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build build-asan --target syksy-capture
cmake --build build --target syksy-capture
start=$SECONDS
if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LSAN_OPTIONS=suppressions=$PWD/.ci/lsan.supp \
   build-asan/syksy-capture --out "$work/asan" --every 250 --lang en --quiet >/dev/null 2>"$work/asan.err"; then
  build/syksy-capture --out "$work/plain" --every 250 --lang en --quiet >/dev/null 2>&1
  if diff -r "$work/plain" "$work/asan" >/dev/null; then
    echo "capture under ASan + UBSan: clean, same output as the plain build ($((SECONDS - start)) s)"
  else
    echo "FAIL capture under ASan + UBSan: output differs from the plain build"
    fail=1
  fi
else
  echo "FAIL capture under ASan + UBSan:"
  cat "$work/asan.err"
  fail=1
fi

# --- The real program under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja "${cc[@]}" -DSYKSY_TSAN=ON >/dev/null
cmake --build build-tsan --target syksyw
export TSAN_OPTIONS="suppressions=$PWD/.ci/tsan.supp exitcode=66 second_deadlock_stack=1"
export SDL_AUDIODRIVER=dummy
# gcc 12's ThreadSanitizer cannot lay out its shadow memory under the wider
# address randomisation of newer kernels (vm.mmap_rnd_bits above 28).
tsan_prefix=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
  tsan_prefix=(setarch "$(uname -m)" -R)
fi

# tsan_run NAME VIDEO: 20 s, SIGTERM, the closing line, status 0, no report.
tsan_run() {
  local status=0
  SDL_VIDEODRIVER=$2 ci_run_then_term 20 "$work/$1.out" "$work/$1.err" "${tsan_prefix[@]}" build-tsan/syksyw || status=$?
  if ! ci_check_end "$1" "$status" "$work/$1.out"; then
    cat "$work/$1.err"
    return 1
  fi
  if grep -q 'ThreadSanitizer' "$work/$1.err"; then
    echo "FAIL $1: ThreadSanitizer report"
    cat "$work/$1.err"
    return 1
  fi
  echo "$1 under ThreadSanitizer: clean"
}

tsan_run tsan-dummy dummy || fail=1
ci_xvfb_start 640x480x24
for i in $(seq "${TSAN_X11_RUNS:-1}"); do
  tsan_run "tsan-x11-$i" x11 || fail=1
done
ci_xvfb_stop

exit "$fail"
