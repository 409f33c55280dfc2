#!/usr/bin/env bash
# Installs the Debian packages quorlen needs that are missing, and nothing
# else. Each package is named with a file it provides.
#
#   setup/packages.sh build   the compiler, CMake and the libraries
#   setup/packages.sh run     the above, and gnuplot for the figures
#   setup/packages.sh test    the above, and what the tests run: GoogleTest,
#                             GNU parallel, Slurm with munge, xmllint and
#                             Chromium (the figures and report.html)
#
# Needs root (or sudo) only when something is missing.
set -euo pipefail
group=${1:-run}

missing=()
need() { [ -e "$2" ] || missing+=("$1"); }

need cmake /usr/bin/cmake
need g++ /usr/bin/g++
need make /usr/bin/make
need librandom123-dev /usr/include/Random123/philox.h
need zlib1g-dev /usr/include/zlib.h
need nlohmann-json3-dev /usr/include/nlohmann/json.hpp
if [ "$group" = run ] || [ "$group" = test ]; then
  need gnuplot-nox /usr/bin/gnuplot
fi
if [ "$group" = test ]; then
  need libgtest-dev /usr/include/gtest/gtest.h
  # The cluster recipe tests: GNU parallel, and a Slurm with munge that the
  # test starts itself (installing them starts no service).
  need parallel /usr/bin/parallel
  need slurmctld /usr/sbin/slurmctld
  need slurmd /usr/sbin/slurmd
  need slurm-client /usr/bin/sbatch
  need munge /usr/sbin/munged
  need libxml2-utils /usr/bin/xmllint
  need chromium /usr/bin/chromium
fi

[ "${#missing[@]}" -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo > /dev/null || {
    echo "quorlen needs these Debian packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  }
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" > /dev/null
