#!/usr/bin/env bash
# Every instruction-set level this build and machine have runs the whole test
# suite (the golden capture and the fast paths' differential tests among them)
# and gives the same capture, byte for byte, naming its level in the closing
# summary. Which levels those are, the capture tool itself says, uncapped: a
# check that lists levels by hand could pass without the wide paths ever
# running. A cap in the environment (SYKSY_SIMD) leaves levels out, and then
# the script fails; a level this machine lacks is named in one line.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
all=(plain sse2 avx2)

# The highest level of an uncapped run, from a capture's closing summary
# ("...: N frames, S s of sound in DIR, LEVEL").
summary_level() { sed -n 's/.*, \([a-z0-9]*\)$/\1/p' "$1" | tail -n 1; }
env -u SYKSY_SIMD build/syksy-capture --out "$work/probe" --seconds 0.1 --quiet >/dev/null 2>"$work/probe.err" || {
  echo "FAIL: the capture tool did not run: $(cat "$work/probe.err")"
  exit 1
}
top=$(summary_level "$work/probe.err")
cap=${SYKSY_SIMD:-avx2}

supported=() wanted=()
for level in "${all[@]}"; do
  supported+=("$level")
  [ "$level" = "$top" ] && break
done
[ "${supported[-1]}" = "$top" ] || {
  echo "FAIL: the capture tool names no known level: $(cat "$work/probe.err")"
  exit 1
}
for level in "${supported[@]}"; do
  wanted+=("$level")
  [ "$level" = "$cap" ] && break
done
# SSE2 is part of x86-64 itself: only AVX2 may be missing there.
if [ "$(uname -m)" = x86_64 ] && [ "$top" = plain ]; then
  echo "FAIL: the capture tool runs no wider than plain on x86_64: $(cat "$work/probe.err")"
  exit 1
fi
for level in "${all[@]:${#supported[@]}}"; do
  if [ "$(uname -m)" = x86_64 ]; then
    echo "level $level: not run: this machine has no ${level^^}"
  else
    echo "level $level: not run: no $level paths on $(uname -m)"
  fi
done

fail=0 ran=()
for level in "${wanted[@]}"; do
  start=$SECONDS
  if ! (cd build && SYKSY_SIMD=$level ctest -j2 --output-on-failure >"$work/ctest-$level.log" 2>&1); then
    echo "FAIL tests at $level:"
    tail -n 40 "$work/ctest-$level.log"
    fail=1
    continue
  fi
  SYKSY_SIMD=$level build/syksy-capture --out "$work/$level" --every 200 --quiet >/dev/null 2>"$work/$level.err"
  if [ "$(summary_level "$work/$level.err")" != "$level" ]; then
    echo "FAIL capture at $level: the summary does not name the level: $(cat "$work/$level.err")"
    fail=1
    continue
  fi
  if [ "$level" != plain ] && ! diff -r "$work/plain" "$work/$level" >/dev/null; then
    echo "FAIL capture at $level: differs from the plain one"
    fail=1
    continue
  fi
  ran+=("$level")
  echo "level $level: $(grep -E 'tests passed' "$work/ctest-$level.log"), capture $(ls "$work/$level" | wc -l) files ($((SECONDS - start)) s)"
done

echo "levels run: ${ran[*]:-none} (this build and machine: ${supported[*]})"
missing=()
for level in "${supported[@]}"; do
  [[ " ${ran[*]} " == *" $level "* ]] || missing+=("$level")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "FAIL: not run through: ${missing[*]}${SYKSY_SIMD:+ (SYKSY_SIMD=$SYKSY_SIMD caps the runs)}"
  fail=1
fi

status=0
SYKSY_SIMD=fast build/syksy-capture --out "$work/bad" --quiet >/dev/null 2>"$work/bad.err" || status=$?
if [ "$status" -ne 2 ] || [ "$(wc -l <"$work/bad.err")" -ne 1 ]; then
  echo "FAIL SYKSY_SIMD=fast: status $status, $(cat "$work/bad.err")"
  fail=1
fi
exit "$fail"
