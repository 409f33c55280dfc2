#!/bin/bash
# A default run against the plain generator loop drawing the same
# 2,880,000,000 numbers, and the run's peak memory:
#
#   bench/default_run.sh [QUORLEN] [BENCH] [extra quorlen options]
#
# Times `QUORLEN --seed 1` (wall time and peak resident memory, by
# /usr/bin/time) and then `BENCH --loop-only` over as many draws as the run
# makes, one after the other, and prints their ratio. The run draws ran1
# ahead on a second core where it has one: for the figure of two free cores,
# run it where two are free (or under `taskset -c A,B`).
set -euo pipefail
quorlen=${1:-build/quorlen}
bench=${2:-build-bench/quorlen_bench}
shift 2 || shift $# || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "cores this process may use: $(nproc)"
/usr/bin/time -f '%e %M' -o "$work/time" "$quorlen" --seed 1 --out "$work/result" "$@" >/dev/null
read -r seconds kilobytes <"$work/time"
loop=$("$bench" --loop-only --draws 2880000000 | sed -n 's/.*draws, \([0-9.]*\) s).*/\1/p')
awk -v s="$seconds" -v k="$kilobytes" -v l="$loop" 'BEGIN {
  printf "default run %.1f s wall, %.1f MB peak; plain generator loop %.1f s; ratio %.2f\n", s, k / 1024, l, s / l
}'
