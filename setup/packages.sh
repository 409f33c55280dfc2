#!/usr/bin/env bash
# Installs the Debian packages quorlen needs that are missing, and nothing
# else. Each package is named with a file it provides.
#
#   setup/packages.sh build   the compiler, CMake and the libraries
#   setup/packages.sh run     the above, and gnuplot for the figures (the
#                             program runs without it, so a gnuplot that
#                             cannot be installed is only noted)
#   setup/packages.sh test    the above, and what the tests run: GoogleTest,
#                             gnuplot, GNU parallel, Slurm with munge, xmllint
#                             and Chromium (the figures and report.html)
#
# Needs root (or a sudo that lets this user in) only when something is
# missing; without either it says in one line what to install and how.
# QUORLEN_PACKAGES_ROOT, for tests: look for the files below this directory.
set -euo pipefail
group=${1:-run}
case "$group" in
  build | run | test) ;;
  *)
    echo "usage: setup/packages.sh build|run|test" >&2
    exit 2
    ;;
esac
files_root=${QUORLEN_PACKAGES_ROOT:-}

needed=()    # without them nothing builds or the tests cannot run
optional=()  # the run goes on without them
need() { [ -e "$files_root$2" ] || needed+=("$1"); }
want() { [ -e "$files_root$2" ] || optional+=("$1"); }

need cmake /usr/bin/cmake
need g++ /usr/bin/g++
need make /usr/bin/make
need librandom123-dev /usr/include/Random123/philox.h
need zlib1g-dev /usr/include/zlib.h
need nlohmann-json3-dev /usr/include/nlohmann/json.hpp
if [ "$group" = run ]; then
  want gnuplot-nox /usr/bin/gnuplot
fi
if [ "$group" = test ]; then
  need gnuplot-nox /usr/bin/gnuplot
  need libgtest-dev /usr/include/gtest/gtest.h
  # The SHA-256 of the output fingerprint.
  need libssl-dev /usr/include/openssl/evp.h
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

missing=("${needed[@]}" "${optional[@]}")
[ "${#missing[@]}" -eq 0 ] && exit 0

# Said when nothing can be installed: what is missing and the command that
# installs it. Without the optional packages the run goes on.
cannot_install() {
  local command="apt-get install --no-install-recommends $*"
  if [ "${#needed[@]}" -eq 0 ]; then
    echo "setup/packages.sh: $* is not installed, so runs draw no figures; to draw them, run as root: $command" >&2
    exit 0
  fi
  echo "setup/packages.sh: quorlen needs these Debian packages: $*; install them as root with: $command" >&2
  exit 1
}

# Root, or a sudo that lets this user in; a sudo that would ask for a
# password is tried only where someone can type it.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || cannot_install "${missing[@]}"
  if sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
  elif [ -t 0 ]; then
    sudo=(sudo)
  else
    cannot_install "${missing[@]}"
  fi
fi
install() {
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "$@" >/dev/null
}
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq || cannot_install "${missing[@]}"
if [ "${#needed[@]}" -gt 0 ]; then
  install "${needed[@]}" || cannot_install "${needed[@]}"
  needed=()
fi
if [ "${#optional[@]}" -gt 0 ]; then
  install "${optional[@]}" || cannot_install "${optional[@]}"
fi
