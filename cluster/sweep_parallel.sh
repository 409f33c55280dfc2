#!/usr/bin/env bash
# One quorlen sweep split into shards that GNU parallel runs, then merged.
#
#   sweep_parallel.sh QUORLEN ROOT SEED SHARDS [SWEEP OPTION...]
#
#   QUORLEN  the quorlen binary
#   ROOT     result root (--out); the point files and then the result files
#            are written under it
#   SEED     --seed of the sweep, 1 to 2147483646
#   SHARDS   number of shards, 1 to 100000; parallel runs as many at once as
#            the machine has cores
#   SWEEP OPTION...  passed to every shard unchanged, e.g. --ticks 4000000
#            --trials 20 --payload 500,1500 (not --out, --seed, --shard, --rng)
#
# Every shard runs `QUORLEN --rng philox --seed SEED --shard K/SHARDS --out ROOT
# OPTION...`; once all have succeeded, `QUORLEN --merge --out ROOT` writes the
# result files. If a shard fails, parallel stops the others and nothing is
# merged; the status is that of the failed shard. A later run with the same
# arguments repeats every shard.
#
# Several machines: GNU parallel reads extra options from the PARALLEL
# environment variable, so
#
#   PARALLEL='--sshlogin 16/node1,16/node2,:' sweep_parallel.sh ...
#
# spreads the shards over node1, node2 and this machine (16 at once on each of
# the first two). QUORLEN and ROOT must then name the same binary and the same
# shared directory (e.g. NFS) on every machine, since the merge runs here and
# reads the point files of all shards.
#
# No value given here is ever evaluated, by a shell or by parallel: the values
# are not written into parallel's command (where parallel would expand {} and
# {= =} in them and a shell would read them) but fed to it as NUL-separated
# arguments, which it quotes for the shell it runs them with, also on a remote
# machine; the fixed command `bash -c 'exec "$@"'` then runs them as they are.
set -euo pipefail

usage() {
  echo "usage: sweep_parallel.sh QUORLEN ROOT SEED SHARDS [SWEEP OPTION...]" >&2
  exit 2
}

[ "$#" -ge 4 ] || usage
quorlen=$1
root=$2
seed=$3
shards=$4
shift 4
if ! [[ "$shards" =~ ^[1-9][0-9]{0,5}$ ]] || [ "$shards" -gt 100000 ]; then
  echo "sweep_parallel.sh: SHARDS must be an integer from 1 to 100000, not '$shards'" >&2
  exit 2
fi

# The command line of shard K, one NUL-terminated word each; word 7 is
# "K/SHARDS", which tags the shard's output.
shard_command() {
  local k=$1
  shift
  printf '%s\0' "$quorlen" --rng philox --seed "$seed" --shard "$k/$shards" --out "$root" "$@"
}
words=$((9 + $#))

for ((k = 1; k <= shards; ++k)); do shard_command "$k" "$@"; done |
  parallel -0 -N "$words" -q --halt now,fail=1 --line-buffer --tagstring 'shard {7}' -- \
    bash -c 'exec "$@"' quorlen-shard

"$quorlen" --merge --out "$root"
