#!/usr/bin/env bash
# The GNU parallel recipe for real on a short sweep: its merged files against
# one --jobs 1 run, for a split with more shards than points too, and a failed
# shard stopping the sweep before the merge.
#
#   parallel_recipe_test.sh QUORLEN
set -euo pipefail
QUORLEN=$(realpath "$1")
source "$(dirname "$0")/common.sh"
skip_without_shards

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' INT TERM HUP
cd "$scratch"
single_run "$scratch/single"

# A root that a shell or parallel would read as code if the recipe let it.
root="$scratch/root {} {1} \$(touch evaluated) 'q\" ;x"
recipe=$CLUSTER_DIR/sweep_parallel.sh
for shards in 3 11; do  # 8 points: 11 shards leave 3 empty
  bash "$recipe" "$QUORLEN" "$root.$shards" "$SEED" "$shards" "${SWEEP_OPTIONS[@]}" \
    >"$scratch/recipe.log" 2>&1 || { cat "$scratch/recipe.log"; exit 1; }
  same_result_files "$scratch/single" "$root.$shards"
done
if [ -e evaluated ]; then
  echo "FAIL: the recipe let a shell evaluate the result root"
  exit 1
fi

# Seed 0 is bad input for every shard: the recipe must fail and not merge.
status=0
bash "$recipe" "$QUORLEN" "$scratch/bad" 0 3 "${SWEEP_OPTIONS[@]}" >/dev/null 2>&1 || status=$?
if [ "$status" = 0 ]; then
  echo "FAIL: the recipe succeeded with a failed shard"
  exit 1
fi
no_result_files "$scratch/bad"
echo "ok: a failed shard stops the recipe (status $status), nothing merged"
