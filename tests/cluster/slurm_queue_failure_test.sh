#!/usr/bin/env bash
# cluster/sweep_slurm.sh when squeue fails, against stand-ins for the Slurm
# commands (no Slurm needed): a failed call now and then must not end the
# wait, and failures in a row must cancel the array, say so and merge
# nothing. It used to end at the first failure with the array still running
# and never merged.
#
#   slurm_queue_failure_test.sh
set -euo pipefail
driver=$(cd "$(dirname "$0")/../../cluster" && pwd)/sweep_slurm.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"

# squeue answers from $scratch/plan, one letter per call: F fails, R lists a
# running task, D (and every call past the plan) lists nothing: the array has
# finished.
cat >"$scratch/bin/squeue" <<'STUB'
#!/usr/bin/env bash
calls=$(($(cat "$STUB_DIR/squeue_calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$STUB_DIR/squeue_calls"
case "$(cut -c"$calls" "$STUB_DIR/plan")" in
  F) echo "squeue: error: Socket timed out on send/recv operation" >&2; exit 1 ;;
  R) echo "4242_0" ;;
esac
STUB
cat >"$scratch/bin/sbatch" <<'STUB'
#!/usr/bin/env bash
echo "4242"
STUB
cat >"$scratch/bin/scontrol" <<'STUB'
#!/usr/bin/env bash
for task in 0 1; do
  echo "JobId=$((4242 + task)) ArrayJobId=4242 ArrayTaskId=$task JobState=COMPLETED Reason=None ExitCode=0:0"
done
STUB
cat >"$scratch/bin/scancel" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$STUB_DIR/cancelled"
STUB
cat >"$scratch/bin/quorlen" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$STUB_DIR/merged"
STUB
chmod +x "$scratch"/bin/*
export STUB_DIR=$scratch PATH=$scratch/bin:$PATH SWEEP_SLURM_POLL_SECONDS=1

# Runs the driver with the given squeue plan and failures allowed in a row.
drive() {
  rm -f "$scratch/squeue_calls" "$scratch/cancelled" "$scratch/merged"
  echo "$1" >"$scratch/plan"
  status=0
  SWEEP_SLURM_SQUEUE_TRIES=$2 timeout 60 bash "$driver" "$scratch/bin/quorlen" "$scratch/root" 7 2 \
    --trials 2 >"$scratch/log" 2>&1 || status=$?
}
failed=0
fail() {
  echo "FAIL: $*"
  cat "$scratch/log"
  failed=1
}

drive RFRFFRD 3
[ "$status" = 0 ] || fail "failures now and then: status $status"
[ "$(cat "$scratch/merged" 2>/dev/null)" = "--merge --out $scratch/root" ] || fail "not merged"
[ ! -e "$scratch/cancelled" ] || fail "cancelled after failures now and then"
[ "$(grep -c 'squeue failed for job 4242' "$scratch/log")" = 3 ] || fail "the failed calls not said"

drive RFFF 3
[ "$status" = 1 ] || fail "failures in a row: status $status"
[ "$(cat "$scratch/cancelled" 2>/dev/null)" = 4242 ] || fail "the array was not cancelled"
[ ! -e "$scratch/merged" ] || fail "merged after squeue gave up"
grep -q 'squeue failed 3 times in a row for job 4242; the array was cancelled and nothing merged' \
  "$scratch/log" || fail "giving up not said"

[ "$failed" = 0 ] && echo "ok: squeue failures retried, and failures in a row cancel the array"
exit "$failed"
