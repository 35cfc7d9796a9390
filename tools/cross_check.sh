#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and the unit tests for another Linux host with Debian's
# cross compiler and runs both under qemu-user, or on this processor itself
# where it runs that host's code (i686 on x86-64, in its 32-bit mode: ten
# times faster): the eight files the program writes must match the pinned
# digests, a rerun over them must leave every one untouched, and the unit
# tests must pass there (all but one, below).  GoogleTest is built for
# that host from the sources Debian's libgtest-dev ships.
# With program-only, the program and its files alone, without GoogleTest
# and the unit tests: for a host whose arithmetic and byte order are those
# of hosts whose unit tests run (aarch64: fused multiply-add, as s390x;
# little-endian, as x86-64).
# Usage: tools/cross_check.sh <triple> <qemu name> [build directory] [program-only]
#   e.g. tools/cross_check.sh s390x-linux-gnu s390x build-s390x
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
triple=$1
qemu=qemu-$2
build=$(mkdir -p "${3:-$root/build-$2}" && cd "${3:-$root/build-$2}" && pwd)
program_only=false
case "${4:-}" in
  "") ;;
  program-only) program_only=true ;;
  *) echo "usage: tools/cross_check.sh <triple> <qemu name> [build directory] [program-only]" >&2; exit 2 ;;
esac
processor=${triple%%-*}
# What runs that host's programs: its own loader and libraries where this
# processor executes them (the same kind, or 32-bit x86 on x86-64, and the
# kernel lets it), else the emulator.  (A loader that merely starts, as a
# foreign one does through an emulator the kernel has registered, is not
# this processor.)
loader=$(find "/usr/$triple/lib" -maxdepth 1 -name 'ld-linux*.so*' | head -1)
same_kind=false
case "$(uname -m):$processor" in x86_64:i?86 | "$processor:$processor") same_kind=true ;; esac
if [ -n "$loader" ] && $same_kind && "$loader" --version >/dev/null 2>&1; then
  runner=("$loader" --library-path "/usr/$triple/lib") how="natively"
else
  runner=("$qemu" -L "/usr/$triple") how="under $qemu"
fi
emulator=$(IFS=';' && echo "${runner[*]}")
# Runs program $1 (with arguments) as that host would, for ten minutes at
# most: a program linked statically has no loader to go through.
run_there() {
  if [ "$how" = natively ] && ! "$triple-readelf" -l "$1" | grep -q 'program interpreter'; then
    timeout --foreground 600 "$@"
  else
    timeout --foreground 600 "${runner[@]}" "$@"
  fi
}

# The same compiler and host description for GoogleTest and for the project.
cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor"
       -DCMAKE_C_COMPILER="$triple-gcc" -DCMAKE_CXX_COMPILER="$triple-g++"
       -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" -DCMAKE_BUILD_TYPE=Release)

if $program_only; then
  cmake -S "$root" -B "$build/project" "${cross[@]}" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build/project" -j2 --target dsp_init_tables
else
  bash "$root/tools/build_googletest.sh" "$build/gtest" "${cross[@]}"
  cmake -S "$root" -B "$build/project" "${cross[@]}" -DCMAKE_PREFIX_PATH="$build/gtest" >/dev/null
  cmake --build "$build/project" -j2 --target dsp_init_tables unit_tests
fi

run="$build/run"
rm -rf "$run" && mkdir "$run"
(cd "$run" && run_there "$build/project/dsp_init_tables")
cmake -DDIR="$run" -P "$root/tests/check_digests.cmake"
# A rerun over current files writes none: each keeps its identity and time,
# and a check finds all current.
before=$(cd "$run" && stat -c '%n %i %.9Y' -- *)
(cd "$run" && run_there "$build/project/dsp_init_tables" && run_there "$build/project/dsp_init_tables" --check)
[ "$(cd "$run" && stat -c '%n %i %.9Y' -- *)" = "$before" ] ||
  { echo "$triple: a rerun over current files rewrote some:" >&2; cd "$run" && stat -c '%n %i %.9Y' -- * >&2; exit 1; }
if $program_only; then
  echo "$triple $how: the pinned files, and a rerun that writes none"
  exit 0
fi
# One process for all the unit tests: each test of its own would start
# the emulator again.  All but the proof that a pow 8 ulp off changes no
# entry, the dearest under emulation: the margin of every entry, at least
# 100 ulp from where its result would change, is measured here too, on
# this host's pow, and implies it.
(cd "$run" && run_there "$build/project/tests/unit_tests" --gtest_filter=-PrecisionMargin.PowOff8UlpChangesNoEntry \
   >"$build/unit.log" 2>&1) ||
  { cat "$build/unit.log"; echo "$triple: unit tests failed" >&2; exit 1; }
sed -n '/^\[==========\] .* ran\./,$p' "$build/unit.log" # the summary
echo "$triple $how: the pinned files, a rerun that writes none, and the unit tests"
