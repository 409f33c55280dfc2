#!/bin/bash
# Instructions per simulated tick of a short full-load sweep, every thread
# counted (the drawing thread's draws included), by callgrind:
#
#   bench/sweep_tick_instructions.sh [QUORLEN] [extra quorlen options]
#
# Runs `--seed 1 --ticks 2000000 --warmup 500000 --max-load 35 --trials 1`
# (36 load points, 72,000,000 ticks) and divides every instruction the
# process executes, start-up and the writing of the files included, by the
# ticks. The count does not depend on what else the machine does.
set -euo pipefail
quorlen=${1:-build/quorlen}
shift || true
command -v valgrind >/dev/null || { echo "sweep_tick_instructions.sh: valgrind is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ticks=2000000
loads=36
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
  "$quorlen" --seed 1 --ticks "$ticks" --warmup 500000 --max-load $((loads - 1)) --trials 1 \
  --out "$work/result" "$@" >"$work/stdout.txt" 2>"$work/valgrind.txt"
instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.txt")
awk -v i="$instructions" -v t="$((ticks * loads))" \
  'BEGIN { printf "callgrind: %.0f instructions in %.0f ticks, %.1f per simulated tick\n", i, t, i / t }'
