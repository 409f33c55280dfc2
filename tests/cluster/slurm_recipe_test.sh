#!/usr/bin/env bash
# The Slurm recipe against a real single-node Slurm that this test starts on
# localhost from a scratch directory (no file under /etc is touched) and stops
# at the end: the array's merged files against one --jobs 1 run, and a failing
# array reported and not merged. Where Slurm cannot start within a minute, the
# array script's per-task command runs by hand with SLURM_ARRAY_TASK_ID and
# SLURM_ARRAY_TASK_COUNT set, and the output says so.
#
#   slurm_recipe_test.sh QUORLEN
#
# QUORLEN_TEST_NO_SLURM=1 takes the by-hand path without trying Slurm.
set -euo pipefail
QUORLEN=$(realpath "$1")
source "$(dirname "$0")/common.sh"
skip_without_shards

SHARDS=4
START_SECONDS=60
scratch=$(mktemp -d)
chmod 755 "$scratch"  # munged checks every directory on the way to its socket
cd "$scratch"
unset SLURM_CONF "${!SLURM_ARRAY_@}"

# Cancel the jobs first, so no task outlives its daemons, then stop the
# daemons by their pid files.
stop_slurm() {
  if [ -n "${SLURM_CONF:-}" ] && [ -e "$scratch/slurm/run/slurmctld.pid" ]; then
    local jobs=()
    mapfile -t jobs < <(squeue -h -o %A 2>/dev/null | sort -u)
    if [ "${#jobs[@]}" -gt 0 ]; then
      scancel "${jobs[@]}" 2>/dev/null || true
      for _ in $(seq 20); do
        [ -z "$(squeue -h -o %A 2>/dev/null)" ] && break
        sleep 0.5
      done
    fi
  fi
  stop_daemons slurm/run/slurmd slurm/run/slurmctld
  stop_daemons munge/run/munged  # last: the others talk to it as they stop
}

# SIGTERM to the daemons of the given pid files at once, SIGKILL to any left
# after 10 s.
stop_daemons() {
  local pids=() name
  for name in "$@"; do
    [ -s "$scratch/$name.pid" ] && pids+=("$(cat "$scratch/$name.pid")")
  done
  [ "${#pids[@]}" -gt 0 ] || return 0
  kill "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 40); do
    kill -0 "${pids[@]}" 2>/dev/null || break
    sleep 0.25
  done
  kill -9 "${pids[@]}" 2>/dev/null || true
}
cleanup() {
  cd /
  local began=$SECONDS
  stop_slurm
  [ -z "${SLURM_CONF:-}" ] || echo "Slurm stopped in $((SECONDS - began)) s"
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' INT TERM HUP  # so that cleanup runs when the test is stopped

# A TCP port on localhost that nothing listens on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  echo "$port"
}

write_slurm_conf() {
  cat >"$scratch/slurm/slurm.conf" <<CONF
ClusterName=quorlentest
SlurmctldHost=localhost
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge/run/munge.socket
StateSaveLocation=$scratch/slurm/state
SlurmdSpoolDir=$scratch/slurm/spool
SlurmctldPidFile=$scratch/slurm/run/slurmctld.pid
SlurmdPidFile=$scratch/slurm/run/slurmd.pid
SlurmctldLogFile=$scratch/slurm/log/slurmctld.log
SlurmdLogFile=$scratch/slurm/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
ReturnToService=2
MailProg=/bin/true
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$SHARDS State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
}

# Starts munged, slurmctld and slurmd and waits for the node to be idle; on
# failure leaves the reason in $why.
why=
start_slurm() {
  local tool
  for tool in munged mungekey slurmctld slurmd sbatch squeue sinfo scontrol scancel; do
    command -v "$tool" >/dev/null || { why="$tool is not installed"; return 1; }
  done
  [ "$(id -u)" = 0 ] || { why="the daemons need root"; return 1; }
  mkdir -p munge/key munge/run munge/lib munge/log slurm/state slurm/spool slurm/log slurm/run
  chmod 700 munge/key
  chmod 755 munge/run
  mungekey --create --keyfile="$scratch/munge/key/munge.key" ||
    { why="mungekey failed"; return 1; }
  munged --key-file="$scratch/munge/key/munge.key" --socket="$scratch/munge/run/munge.socket" \
    --pid-file="$scratch/munge/run/munged.pid" --log-file="$scratch/munge/log/munged.log" \
    --seed-file="$scratch/munge/lib/munged.seed" || { why="munged did not start"; return 1; }
  write_slurm_conf
  export SLURM_CONF=$scratch/slurm/slurm.conf
  slurmctld -c || { why="slurmctld did not start"; return 1; }
  slurmd -N localhost || { why="slurmd did not start"; return 1; }
  local deadline=$((SECONDS + START_SECONDS))
  until [ "$(sinfo -h -n localhost -o %t 2>/dev/null)" = idle ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      why="the node was not idle after $START_SECONDS s ($(sinfo -h -o %t 2>&1 | head -1))"
      return 1
    fi
    sleep 0.5
  done
}

single_run "$scratch/single"
root="$scratch/root \$(touch evaluated) 'q\""
driver=$CLUSTER_DIR/sweep_slurm.sh
began=$SECONDS
if [ "${QUORLEN_TEST_NO_SLURM:-0}" != 1 ] && start_slurm; then
  echo "Slurm up after $((SECONDS - began)) s"
  began=$SECONDS
  SWEEP_SLURM_POLL_SECONDS=1 timeout 120 bash "$driver" "$QUORLEN" "$root" "$SEED" "$SHARDS" \
    "${SWEEP_OPTIONS[@]}"
  echo "array of $SHARDS shards run and merged in $((SECONDS - began)) s"
  same_result_files "$scratch/single" "$root"
  [ ! -e evaluated ] || { echo "FAIL: a shell evaluated the result root"; exit 1; }

  # Seed 0 fails in every task; the driver must say so, not hang or merge.
  began=$SECONDS
  status=0
  SWEEP_SLURM_POLL_SECONDS=1 timeout 120 bash "$driver" "$QUORLEN" "$scratch/bad" 0 3 \
    "${SWEEP_OPTIONS[@]}" >bad.log 2>&1 || status=$?
  if [ "$status" = 0 ] || [ "$status" = 124 ] || ! grep -q 'task 2: FAILED, exit code 2:0' bad.log; then
    echo "FAIL: a failing array gave status $status:"
    cat bad.log
    exit 1
  fi
  no_result_files "$scratch/bad"
  echo "ok: failed tasks named after $((SECONDS - began)) s, status $status, nothing merged"
else
  [ -n "$why" ] || why="QUORLEN_TEST_NO_SLURM=1"
  echo "NOTE: no Slurm ($why); running the array script's per-task command by hand"
  for ((task = 0; task < SHARDS; ++task)); do
    SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_COUNT=$SHARDS \
      bash "$CLUSTER_DIR/sweep_slurm.sbatch" "$QUORLEN" "$root" "$SEED" "${SWEEP_OPTIONS[@]}"
  done
  "$QUORLEN" --merge --out "$root"
  same_result_files "$scratch/single" "$root"
fi
