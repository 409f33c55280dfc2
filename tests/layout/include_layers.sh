#!/usr/bin/env bash
# Checks that every #include "..." under src/ points to the same layer or one
# below it. Layers from the top; a file directly in src/ (main.cpp) is the top.
# Usage: include_layers.sh SOURCE_DIR
set -u
src=${1:?usage: include_layers.sh SOURCE_DIR}/src
layers=(
  .                       # the entry point: wires the command line to the runs
  study                   # studies: cases run and compared
  cluster                 # shards and the merge of their point files
  sweep                   # scheduling of the load points, the pool, the writers
  resume                  # kept points, stop signals, the run lock
  topology                # the generators of topology files and their command
  cli                     # the option table, parsing, the run's configuration
  point                   # one load point as a unit of work
  output/exports output/points output/tables output/files
  event                   # the bookkeeping of the fast path
  channel                 # carrier sense and collisions
  mac                     # the MAC handlers
  model                   # stations, traffic, backoff
  stream timing           # generators; frame times
)
declare -A rank
r=0
for layer in "${layers[@]}"; do rank[$layer]=$r; r=$((r + 1)); done
# stream and timing are independent of each other: one rank.
rank[timing]=${rank[stream]}

layer_of() {  # path below src/ -> its layer
  local dir=${1%/*}
  [ "$dir" = "$1" ] && { echo .; return; }
  case $dir in output/*) echo "${dir%%/*}/$(cut -d/ -f2 <<<"$dir")" ;; *) echo "$dir" ;; esac
}

bad=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  from=$(layer_of "$rel")
  [ -n "${rank[$from]+x}" ] || { echo "$rel: folder '$from' is in no layer"; bad=1; continue; }
  while IFS= read -r target; do
    to=$(layer_of "$target")
    [ -f "$src/$target" ] || continue  # generated headers live in the build tree
    [ -n "${rank[$to]+x}" ] || { echo "$rel: includes $target, in no layer"; bad=1; continue; }
    if [ "${rank[$to]}" -lt "${rank[$from]}" ]; then
      echo "$rel: includes $target, a layer above its own ($from)"
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.h' -print0 -o -name '*.cpp' -print0)
[ $bad -eq 0 ] && echo "includes run down the layers"
exit $bad
