#!/usr/bin/env bash
# The set-up around the program: setup/packages.sh where it cannot install,
# `make figures` with a DIR that holds shell and make syntax, and a
# configuration without GoogleTest.
#
#   setup_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
scratch=$(mktemp -d)
chmod 755 "$scratch"  # read by the unprivileged user below
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# packages.sh as a user who can neither be root nor use sudo.
as_plain_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid nobody --regid nogroup --clear-groups "$@"
  else
    "$@"
  fi
}
can_install=0
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  can_install=1
fi
if [ "$(id -u)" -eq 0 ] && ! command -v setpriv >/dev/null; then can_install=1; fi
if [ "$can_install" = 1 ]; then
  echo "NOTE: this user could install packages; packages.sh's refusal not checked"
else
  cp "$source_dir/setup/packages.sh" "$scratch/packages.sh"
  # Nothing installed: one line with every package and the command, and no
  # "installing:" before it; sudo's own error does not stand in for it.
  status=0
  QUORLEN_PACKAGES_ROOT=$scratch/empty as_plain_user bash "$scratch/packages.sh" build \
    </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" = 1 ] || fail "packages.sh with nothing installed: status $status"
  [ ! -s "$scratch/out" ] || fail "packages.sh printed $(cat "$scratch/out")"
  [ "$(wc -l <"$scratch/err")" = 1 ] || fail "packages.sh said: $(cat "$scratch/err")"
  grep -q 'needs these Debian packages: cmake .*nlohmann-json3-dev; install them as root with: apt-get install' \
    "$scratch/err" || fail "packages.sh said: $(cat "$scratch/err")"

  # Everything but gnuplot: a run needs no gnuplot, so `make run` goes on.
  for file in /usr/bin/cmake /usr/bin/g++ /usr/bin/make /usr/include/Random123/philox.h \
    /usr/include/zlib.h /usr/include/nlohmann/json.hpp; do
    mkdir -p "$scratch/some$(dirname "$file")"
    touch "$scratch/some$file"
  done
  status=0
  QUORLEN_PACKAGES_ROOT=$scratch/some as_plain_user bash "$scratch/packages.sh" run \
    </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" = 0 ] || fail "packages.sh run without gnuplot: status $status"
  [ "$(wc -l <"$scratch/err")" = 1 ] && grep -q 'gnuplot-nox is not installed, so runs draw no figures' \
    "$scratch/err" || fail "packages.sh run without gnuplot said: $(cat "$scratch/err")"
fi

# make figures: DIR is one argument of the script, never run.
for dir in "x\"; touch $scratch/ran; \"" "it's \$(shell touch $scratch/ran) \`touch $scratch/ran\`"; do
  make -s -C "$source_dir" figures DIR="$dir" >/dev/null 2>"$scratch/err" || true
  [ ! -e "$scratch/ran" ] || fail "make figures DIR='$dir' ran a command"
  grep -qF "$dir" "$scratch/err" || fail "make figures DIR='$dir' passed another DIR: $(cat "$scratch/err")"
  rm -f "$scratch/ran"
done

# Without GoogleTest the program still configures; the tests are left out.
if cmake -S "$source_dir" -B "$scratch/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$scratch/cmake.log" 2>&1; then
  if cmake --build "$scratch/build" --target help | grep -q quorlen_unit_tests; then
    fail "a configuration without GoogleTest has the tests"
  fi
else
  fail "no configuration without GoogleTest: $(tail -5 "$scratch/cmake.log")"
fi

[ "$failed" = 0 ] && echo "ok: packages.sh, make figures and a configuration without GoogleTest"
exit "$failed"
