#!/bin/bash
# Instructions per simulated tick of a short full-load sweep, every thread
# counted (the drawing thread's draws included), by callgrind:
#
#   bench/sweep_tick_instructions.sh [QUORLEN] [extra quorlen options]
#
# Runs `--seed 1 --ticks 2000000 --warmup 500000 --max-load 35 --trials 1`
# (36 load points, 72,000,000 ticks) and divides every instruction the
# process executes, start-up and the writing of the files included, by the
# ticks; then the same split four ways: the event ticks, the ticks' thread
# outside them (quiet stretches, chunk scans, the loop), the drawing
# thread, and everything outside the tick loops (point set-up, point files,
# result files, start-up). TICKS=N sets the ticks of a point (the warm-up a
# quarter of them), for longer lines, e.g.
#   TICKS=400000 bench/sweep_tick_instructions.sh build/quorlen --pairs 32
# The count does not depend on what else the machine does.
set -euo pipefail
quorlen=${1:-build/quorlen}
shift || true
command -v valgrind >/dev/null || { echo "sweep_tick_instructions.sh: valgrind is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ticks=${TICKS:-2000000}
loads=36
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
  "$quorlen" --seed 1 --ticks "$ticks" --warmup $((ticks / 4)) --max-load $((loads - 1)) --trials 1 \
  --out "$work/result" "$@" >"$work/stdout.txt" 2>"$work/valgrind.txt"
instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.txt")
awk -v i="$instructions" -v t="$((ticks * loads))" \
  'BEGIN { printf "callgrind: %.0f instructions in %.0f ticks, %.1f per simulated tick\n", i, t, i / t }'
# A function's own entry has the largest inclusive count of its lines (a
# build with -g also lists the parts inlined elsewhere).
callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.out" 2>/dev/null |
  awk -v i="$instructions" -v t="$((ticks * loads))" '
    function count() { c = $1; gsub(",", "", c); return c + 0 }
    /quorlen::RunLoadPointTicks\(/ && count() > loops { loops = count() }
    /quorlen::RunEventTickWithArrival\(/ && count() > events { events = count() }
    /Ran1Chunks::StartThread/ && count() > drawing { drawing = count() }
    END {
      printf "per simulated tick: event ticks %.2f, ticks'"'"' thread outside them %.2f, drawing thread %.2f, outside the tick loops %.2f\n",
        events / t, (loops - events) / t, drawing / t, (i - loops - drawing) / t
    }'
