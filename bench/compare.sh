#!/usr/bin/env bash
# Compares two builds benchmark by benchmark: bench/compare.sh OLD_BUILD NEW_BUILD [FILTER]
# Each program of NEW_BUILD/bench runs beside its namesake in OLD_BUILD, in 3 interleaved rounds pinned
# to one CPU; prints the median CPU time of each and old/new (above 1: the new build is faster).
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: bench/compare.sh OLD_BUILD NEW_BUILD [FILTER]" >&2; exit 2; }
old=$1 new=$2 filter=${3:-.}
pin=""; command -v taskset >/dev/null && pin="taskset -c $(( $(nproc) > 1 ? 1 : 0 ))"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
n=0
while IFS= read -r exe; do
  rel=${exe#"$new"/}
  [ -x "$old/$rel" ] || { echo "skipped $rel: not in $old" >&2; continue; }
  for round in 1 2 3; do
    for side in old new; do
      b=$old; [ $side = new ] && b=$new
      $pin "$b/$rel" --benchmark_filter="$filter" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null | grep '_median"' >>"$out/$side.csv" || true
    done
  done
  n=$((n + 1))
done < <(find "$new/bench" -type f -perm -u+x -not -path '*/CMakeFiles/*' -name '*bench*' | sort)
[ "$n" -gt 0 ] || { echo "no benchmark programs in $new/bench" >&2; exit 1; }
python3 - "$out/old.csv" "$out/new.csv" <<'PY'
import csv, sys, statistics as st
from collections import defaultdict
def load(path):
    d = defaultdict(list)
    for row in csv.reader(open(path)):
        d[row[0].replace('_median', '')].append((float(row[3]), row[4]))  # cpu_time, time_unit
    return d
old, new = load(sys.argv[1]), load(sys.argv[2])
print(f"{'benchmark':40} {'old':>12} {'new':>12} {'old/new':>8}")
for name in new:
    if name not in old: continue
    o, n = st.median(t for t, _ in old[name]), st.median(t for t, _ in new[name])
    unit = new[name][0][1]
    print(f"{name:40} {o:10.1f}{unit:>2} {n:10.1f}{unit:>2} {o / n:8.2f}")
PY
