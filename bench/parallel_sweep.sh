#!/usr/bin/env bash
# Wall time and peak memory of the default sweep with independent streams:
# one point at a time against one point per core, measured in one run.
#
#   bench/parallel_sweep.sh [QUORLEN] [EXTRA OPTIONS...]
#
# QUORLEN defaults to build/quorlen; extra options (say --trials 1) go to
# every run. Prints the wall time and peak resident memory of each run and
# the speed-up of --jobs 0 over --jobs 1.
set -euo pipefail
quorlen=${1:-build/quorlen}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # label, then quorlen options; prints "label seconds kilobytes"
  local label=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$quorlen" --seed 20261218 --out "$work/$label" "$@" \
    > /dev/null
  read -r seconds kilobytes < "$work/time"
  printf '%-18s %8.1f s %8.1f MB\n' "$label" "$seconds" "$(awk -v k="$kilobytes" 'BEGIN { print k / 1024 }')"
  rm -rf "${work:?}/$label"
  echo "$seconds" > "$work/$label.seconds"
}

echo "cores: $(nproc)"
measure ran1 "$@"
measure philox-jobs1 --rng philox --jobs 1 "$@"
measure philox-jobs0 --rng philox --jobs 0 "$@"
measure philox-jobs15 --rng philox --jobs 15 "$@"
one=$(cat "$work/philox-jobs1.seconds")
all=$(cat "$work/philox-jobs0.seconds")
printf 'speed-up of --jobs 0 over --jobs 1: %.1f x\n' "$(awk -v a="$one" -v b="$all" 'BEGIN { print a / b }')"
