#!/usr/bin/env bash
# One shard of a quorlen sweep as one task of a Slurm array job.
#
#   sbatch --array=0-$((SHARDS - 1)) sweep_slurm.sbatch QUORLEN ROOT SEED [SWEEP OPTION...]
#
#   QUORLEN  the quorlen binary, at the same path on every node
#   ROOT     result root (--out) on a file system that every node shares
#   SEED     --seed of the sweep, 1 to 2147483646
#   SWEEP OPTION...  passed to every shard unchanged, e.g. --ticks 4000000
#            --trials 20 (not --out, --seed, --shard, --rng)
#
# The array is the list of shards: its N tasks run shards 1/N to N/N, task
# SLURM_ARRAY_TASK_MIN + K - 1 running shard K. Any contiguous array with step
# 1 will do (0-7 and 1-8 are the same split into 8 shards; 0-7%4 runs at most
# 4 at once). A task runs one shard with --jobs 1 by default; to give a shard
# more cores, pass --jobs C among the options and submit with -c C.
#
# The shards write point files only; the result files come from
# `QUORLEN --merge --out ROOT` once every task has succeeded. sweep_slurm.sh
# submits this array, waits for it and merges. Do not chain the merge with
# --dependency=afterok: when a task fails, that dependency is never
# satisfied and the merge job waits for ever.
#
# Outside Slurm the same command runs one shard when SLURM_ARRAY_TASK_ID and
# SLURM_ARRAY_TASK_COUNT are set by hand (the first task is then 0).
#SBATCH --job-name=quorlen-sweep
#SBATCH --output=quorlen-sweep-%A_%a.out
#SBATCH --cpus-per-task=1
set -euo pipefail

fail() {
  echo "sweep_slurm.sbatch: $*" >&2
  exit 2
}

[ "$#" -ge 3 ] || fail "usage: sweep_slurm.sbatch QUORLEN ROOT SEED [SWEEP OPTION...]"
quorlen=$1
root=$2
seed=$3
shift 3

is_count() { [[ "$1" =~ ^[0-9]{1,6}$ ]]; }
task=${SLURM_ARRAY_TASK_ID:-}
count=${SLURM_ARRAY_TASK_COUNT:-}
first=${SLURM_ARRAY_TASK_MIN:-0}
if ! is_count "$task" || ! is_count "$count" || ! is_count "$first"; then
  fail "not a task of an array job (submit with sbatch --array=0-N)"
fi
if [ -n "${SLURM_ARRAY_TASK_MAX:-}" ]; then
  last=$SLURM_ARRAY_TASK_MAX
  step=${SLURM_ARRAY_TASK_STEP:-1}
  if ! is_count "$last" || [ "$step" != 1 ] || [ $((10#$last - 10#$first + 1)) -ne $((10#$count)) ]; then
    fail "the array must be contiguous with step 1 (like --array=0-7), not $first-$last:$step"
  fi
fi

exec "$quorlen" --rng philox --seed "$seed" --shard "$((10#$task - 10#$first + 1))/$((10#$count))" \
  --out "$root" "$@"
