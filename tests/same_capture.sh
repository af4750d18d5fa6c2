#!/usr/bin/env bash
# same_capture.sh DIR REFERENCE OTHER: runs two capture commands (a program
# and its arguments, as one word each) into DIR/reference and DIR/other, with a
# frame every 200 passes, and fails unless they wrote the same files, byte for byte.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: same_capture.sh DIR REFERENCE-CAPTURE OTHER-CAPTURE" >&2; exit 2; }
dir=$1
rm -rf "$dir/reference" "$dir/other"
mkdir -p "$dir"
# shellcheck disable=SC2086  # each command is a program and its arguments
$2 --out "$dir/reference" --every 200 --quiet >/dev/null
# shellcheck disable=SC2086
$3 --out "$dir/other" --every 200 --quiet >/dev/null
if ! diff -r "$dir/reference" "$dir/other"; then
  echo "FAIL: $3 wrote other files than $2"
  exit 1
fi
echo "the same $(find "$dir/reference" -type f | wc -l) files from $3 as from $2"
