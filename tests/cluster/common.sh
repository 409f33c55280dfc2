# shellcheck shell=bash disable=SC2034  # sourced; the callers use the names
# Shared by the cluster recipe tests: the short sweep they split, the skip
# when the binary has no shards, the single run they compare with.
# Sourced with QUORLEN set to the binary under test.

CLUSTER_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../cluster" && pwd)
SEED=4711
SWEEP_OPTIONS=(--ticks 20000 --warmup 5000 --trials 2 --max-load 3)

# CTest counts status 77 as skipped.
skip_without_shards() {
  if ! "$QUORLEN" --help | grep -q -- '--shard'; then
    echo "SKIP: $QUORLEN has no --shard option"
    exit 77
  fi
}

single_run() {
  "$QUORLEN" --rng philox --jobs 1 --seed "$SEED" "${SWEEP_OPTIONS[@]}" --out "$1" >"$1.log"
}

# Every file of the single run under $1 must be under $2 with the same bytes;
# result.txt may differ only in its run-time lines. The point files of both
# carry the wall time of their point; the merge has checked them. The lock file holds
# the process id of the run that wrote the root and is no result. run.json,
# report.html and the figures carry the run's times; summary.csv and
# points.csv are compared.
same_result_files() {
  local expected=$1 got=$2 count=0 bad=0 file
  while IFS= read -r -d '' file; do
    count=$((count + 1))
    if [ "${file##*/}" = result.txt ]; then
      cmp -s <(grep -v '^simulation run time : ' "$expected/$file") \
        <(grep -v '^simulation run time : ' "$got/$file" 2>/dev/null) || bad=1
    else
      cmp -s "$expected/$file" "$got/$file" || bad=1
    fi
    if [ "$bad" = 1 ]; then
      echo "FAIL: $file differs from the single run"
      diff "$expected/$file" "$got/$file" | head -5
      return 1
    fi
  done < <(cd "$expected" && find . -type f ! -name .quorlen.lock ! -name run.json \
    ! -name report.html ! -path '*/fig/*' ! -path './points/*' -print0)
  if [ "$count" -lt 43 ]; then
    echo "FAIL: the single run wrote $count files"
    return 1
  fi
  echo "ok: $count result files equal to the single run's"
}

no_result_files() {
  if [ -n "$(find "$1" -name result.txt 2>/dev/null)" ]; then
    echo "FAIL: result files under $1 after a failed sweep"
    return 1
  fi
}
