#!/usr/bin/env bash
# Runs every benchmark program of a build folder (default build-bench); extra
# arguments go to each program (e.g. --benchmark_filter=Mosaic). Exits 1 if
# any program fails, e.g. when its input is missing.
set -uo pipefail
b=${1:-build-bench}
shift || true
status=0
found=0
while IFS= read -r exe; do
  found=1
  echo "== ${exe#"$b"/}"
  "$exe" "$@" || { echo "bench/run.sh: ${exe#"$b"/} failed" >&2; status=1; }
done < <(find "$b/bench" -type f -perm -u+x -not -path '*/CMakeFiles/*' -name '*bench*' | sort)
[ "$found" = 1 ] || { echo "bench/run.sh: no benchmark programs in $b/bench" >&2; exit 1; }
exit $status
