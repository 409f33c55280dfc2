#!/usr/bin/env bash
# One quorlen sweep as a Slurm array job, one task per shard, then merged.
#
#   sweep_slurm.sh QUORLEN ROOT SEED SHARDS [SWEEP OPTION...]
#
# The arguments are those of sweep_parallel.sh; QUORLEN and ROOT must name the
# same binary and the same shared directory on every node and here. Run it on
# a machine that can submit jobs (a login node): it submits
# sweep_slurm.sbatch as the array 0-(SHARDS - 1), waits until no task is
# pending or running, checks that every task completed with exit code 0, and
# then runs `QUORLEN --merge --out ROOT` here. A failed task is named with its
# state and exit code and nothing is merged; each task's output is in
# quorlen-sweep-JOB_TASK.out in the directory this was started from.
#
# It waits by polling squeue rather than with a merge job behind
# --dependency=afterok, which never starts, and never ends, once a task fails.
# Stopping it (Ctrl-C, SIGTERM) cancels the array.
#
# Environment:
#   SWEEP_SLURM_POLL_SECONDS  seconds between two looks at the queue (default 10)
#   SWEEP_SLURM_SQUEUE_TRIES  failed squeue calls in a row after which the
#                             array is cancelled (default 5)
#   SBATCH_PARTITION, SBATCH_ACCOUNT, SBATCH_TIMELIMIT, ...: read by sbatch
#                             itself, for the site's submission options
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
poll=${SWEEP_SLURM_POLL_SECONDS:-10}
tries=${SWEEP_SLURM_SQUEUE_TRIES:-5}

fail() {
  echo "sweep_slurm.sh: $1" >&2
  exit "${2:-1}"
}

[ "$#" -ge 4 ] || fail "usage: sweep_slurm.sh QUORLEN ROOT SEED SHARDS [SWEEP OPTION...]" 2
quorlen=$1
root=$2
seed=$3
shards=$4
shift 4
if ! [[ "$shards" =~ ^[1-9][0-9]{0,5}$ ]] || [ "$shards" -gt 100000 ]; then
  fail "SHARDS must be an integer from 1 to 100000, not '$shards'" 2
fi
[[ "$poll" =~ ^[1-9][0-9]*$ ]] || fail "SWEEP_SLURM_POLL_SECONDS must be a positive integer" 2
[[ "$tries" =~ ^[1-9][0-9]*$ ]] || fail "SWEEP_SLURM_SQUEUE_TRIES must be a positive integer" 2

job=$(sbatch --parsable --array="0-$((shards - 1))" -- \
  "$here/sweep_slurm.sbatch" "$quorlen" "$root" "$seed" "$@")
job=${job%%;*}  # "id;cluster" on a multi-cluster site
echo "sweep_slurm.sh: array job $job, $shards tasks"
trap 'scancel "$job"; exit 130' INT TERM

# squeue lists a job only while a task of it is pending or running. A
# controller that is busy or restarting fails a call now and then; only
# several failures in a row end the wait, and then the array is cancelled
# rather than left running with no one to merge it.
failures=0
while :; do
  if listed=$(squeue -h -j "$job" -o %i); then
    failures=0
    [ -z "$listed" ] && break
  else
    failures=$((failures + 1))
    if [ "$failures" -ge "$tries" ]; then
      scancel "$job" || echo "sweep_slurm.sh: scancel $job failed too; cancel it by hand" >&2
      fail "squeue failed $tries times in a row for job $job; the array was cancelled and nothing merged"
    fi
    echo "sweep_slurm.sh: squeue failed for job $job ($failures of $tries); trying again" >&2
  fi
  sleep "$poll"
done
trap - INT TERM

# One line per task once the array has run: ArrayTaskId, JobState, ExitCode.
records=$(scontrol -o show job "$job") || fail "no record of job $job left to check"
done_ok=0
failed=()
while read -r line; do
  task=$(grep -o 'ArrayTaskId=[^ ]*' <<<"$line" | cut -d= -f2)
  state=$(grep -o 'JobState=[^ ]*' <<<"$line" | cut -d= -f2)
  code=$(grep -o ' ExitCode=[^ ]*' <<<"$line" | cut -d= -f2)
  if [ "$state" = COMPLETED ] && [ "$code" = 0:0 ]; then
    done_ok=$((done_ok + 1))
  else
    failed+=("task $task: $state, exit code $code")
  fi
done <<<"$records"
if [ "${#failed[@]}" -gt 0 ] || [ "$done_ok" -ne "$shards" ]; then
  for f in "${failed[@]}"; do echo "sweep_slurm.sh: $f" >&2; done
  fail "$done_ok of $shards tasks of job $job completed; nothing merged (see quorlen-sweep-${job}_*.out)"
fi

"$quorlen" --merge --out "$root"
