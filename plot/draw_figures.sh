#!/bin/sh
# Draws (or redraws) the figures of a payload directory of a quorlen run from
# its summary.csv with the scripts beside this file, as the run draws them:
#   plot/draw_figures.sh result/10node_design/1500
# The figures go to fig/ in that directory as .svg and .png.
set -eu
if [ "$#" -ne 1 ]; then
  echo "usage: $0 RESULT_PAYLOAD_DIR" >&2
  exit 2
fi
scripts=$(cd "$(dirname "$0")" && pwd)
if ! command -v gnuplot >/dev/null 2>&1; then
  echo "$0: gnuplot was not found; install it (Debian: apt-get install gnuplot-nox)" >&2
  exit 1
fi
cd -- "$1"
if [ ! -f summary.csv ]; then
  echo "$0: $1 has no summary.csv" >&2
  exit 1
fi
mkdir -p fig
# In a locale that is not UTF-8 gnuplot warns about its degree sign; an image
# it cannot put into its file would go to standard output.
status=0
for script in "$scripts"/*.gp; do
  case $script in */figure_style.gp|*/study.gp) continue ;; esac
  # The network figure needs the network.csv the run wrote (older runs have none).
  case $script in */network.gp) [ -f network.csv ] || continue ;; esac
  cat "$scripts/figure_style.gp" "$script" | LC_ALL=C.UTF-8 gnuplot >/dev/null || status=1
done
exit $status
