#!/usr/bin/env bash
# Every instruction-set level this machine has runs the whole test suite (the
# golden capture and the fast paths' differential tests among them) and gives
# the same capture, byte for byte, naming its level in the closing summary.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
levels=(plain sse2 avx2)
case "$(uname -m)" in x86_64) ;; *) levels=(plain) ;; esac
grep -q avx2 /proc/cpuinfo || levels=("${levels[@]/avx2/}")

fail=0
for level in ${levels[@]}; do
  start=$SECONDS
  if ! (cd build && SYKSY_SIMD=$level ctest -j2 --output-on-failure >"$work/ctest-$level.log" 2>&1); then
    echo "FAIL tests at $level:"
    tail -n 40 "$work/ctest-$level.log"
    fail=1
    continue
  fi
  SYKSY_SIMD=$level build/syksy-capture --out "$work/$level" --every 200 --quiet >/dev/null 2>"$work/$level.err"
  if ! grep -q " $level\$" "$work/$level.err"; then
    echo "FAIL capture at $level: the summary does not name the level: $(cat "$work/$level.err")"
    fail=1
  fi
  if [ "$level" != plain ] && ! diff -r "$work/plain" "$work/$level" >/dev/null; then
    echo "FAIL capture at $level: differs from the plain one"
    fail=1
  fi
  echo "level $level: $(grep -E 'tests passed' "$work/ctest-$level.log"), capture $(ls "$work/$level" | wc -l) files ($((SECONDS - start)) s)"
done

status=0
SYKSY_SIMD=fast build/syksy-capture --out "$work/bad" --quiet >/dev/null 2>"$work/bad.err" || status=$?
if [ "$status" -ne 2 ] || [ "$(wc -l <"$work/bad.err")" -ne 1 ]; then
  echo "FAIL SYKSY_SIMD=fast: status $status, $(cat "$work/bad.err")"
  fail=1
fi
exit "$fail"
