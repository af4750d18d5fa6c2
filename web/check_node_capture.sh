#!/usr/bin/env bash
# The capture tool under Node.js writes the same files as the desktop one,
# byte for byte: a whole capture (sound, timeline, frames) and one started
# at a later scene; from the plain web build at level plain and, when given,
# from the SIMD one at level simd128, whose closing line must name it.
# Usage: web/check_node_capture.sh BUILD WEB_BUILD [SIMD_WEB_BUILD]
set -euo pipefail
build=${1:-build}
web=${2:-build-web}
simd=${3:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

same() {  # NAME ARGS...: the desktop tool, then each web build at its level, the folders compared
  local name=$1
  shift
  "$build/syksy-capture" --out "$out/native-$name" --quiet "$@" > /dev/null 2> "$out/native-$name.log"
  local level folder
  for level in plain ${simd:+simd128}; do
    folder=$([ "$level" = plain ] && echo "$web" || echo "$simd")
    SYKSY_SIMD=$level node "$folder/syksy-capture.js" --out "$out/$level-$name" --quiet "$@" \
      > /dev/null 2> "$out/$level-$name.log"
    if ! grep -q ", $level\$" "$out/$level-$name.log"; then
      echo "check_node_capture: $name: $folder ran at another level than $level:" >&2
      cat "$out/$level-$name.log" >&2
      exit 1
    fi
    if ! diff -r "$out/native-$name" "$out/$level-$name" > "$out/diff"; then
      echo "check_node_capture: $name ($*) at $level differs:" >&2
      head -n 20 "$out/diff" >&2
      exit 1
    fi
    echo "check_node_capture: $name at $level: $(ls "$out/$level-$name" | wc -l) files the same ($*)"
  done
}

same whole --every 200
same scene8 --scene 8 --at 2200,2300,2450 --lang fi
