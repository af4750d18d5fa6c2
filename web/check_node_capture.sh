#!/usr/bin/env bash
# The capture tool under Node.js writes the same files as the desktop one,
# byte for byte: a whole capture (sound, timeline, frames) and one started
# at a later scene. Usage: web/check_node_capture.sh BUILD WEB_BUILD
set -euo pipefail
build=${1:-build}
web=${2:-build-web}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

same() {  # NAME ARGS...: both tools with ARGS, then the folders compared
  local name=$1
  shift
  "$build/syksy-capture" --out "$out/native-$name" --quiet "$@" > /dev/null 2> "$out/native-$name.log"
  node "$web/syksy-capture.js" --out "$out/node-$name" --quiet "$@" > /dev/null 2> "$out/node-$name.log"
  if ! diff -r "$out/native-$name" "$out/node-$name" > "$out/diff"; then
    echo "check_node_capture: $name ($*) differs:" >&2
    head -n 20 "$out/diff" >&2
    exit 1
  fi
  echo "check_node_capture: $name: $(ls "$out/node-$name" | wc -l) files the same ($*)"
}

same whole --every 200
same scene8 --scene 8 --at 2200,2300,2450 --lang fi
