#!/bin/bash
# Instructions per event tick, counted by callgrind (repeatable whatever else
# the machine does, and on virtual machines that hide the processor's
# counters):
#
#   bench/event_tick_instructions.sh [BENCH] [extra quorlen_bench options]
#
# Counts only inside the event ticks (RunEventTickWithArrival and what it
# calls, not the draw of the tick's arrival trial) of load points of
# 2,000,000 ticks at 10 and 35 Mbit/s, and divides by the event ticks the
# benchmark reports for them. The Philox stream runs each point once, on the
# ticks' thread; the event ticks are the same code with either stream.
set -euo pipefail
bench=${1:-build-bench/quorlen_bench}
shift || true
command -v valgrind >/dev/null || { echo "event_tick_instructions.sh: valgrind is not installed" >&2; exit 1; }
ticks=2000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
  --toggle-collect='quorlen::RunEventTickWithArrival*' \
  "$bench" --points-only --philox --loads 10,35 --ticks "$ticks" --draws 1000 "$@" \
  >"$work/bench.txt" 2>"$work/valgrind.txt"
instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.txt")
# The events column is event ticks per 1000 ticks.
events=$(awk -v t="$ticks" '$1 ~ /^[0-9]+$/ && NF >= 5 { e += $(NF-2) * t / 1000 } END { printf "%.0f", e }' \
  "$work/bench.txt")
cat "$work/bench.txt"
awk -v i="$instructions" -v e="$events" \
  'BEGIN { printf "callgrind: %.0f instructions in %.0f event ticks, %.0f per event tick\n", i, e, i / e }'
