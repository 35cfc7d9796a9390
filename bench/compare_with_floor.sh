#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A whole run of the generator against its physical floor (bench/floor.cpp:
# the eight temporaries created, written with one writev each, renamed into
# place; static; nothing computed), timed alternately as whole processes:
# the median of the per-pair ratios on tmpfs (/dev/shm, where the disk's
# writeback does not blur them) and on the disk (the system's temporary
# folder); then the instructions of each (valgrind --tool=callgrind, where
# valgrind is installed) and the peak resident set of each.
# Usage: bench/compare_with_floor.sh [build directory] [pairs]   (default: build 41)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
pairs=${2:-41}
program="$build/dsp_init_tables"
floor="$build/bench/floor"

# Compares the two in a scratch folder under base; prints the ratio line.
compare() {
  local base=$1 what=$2 scratch
  scratch=$(mktemp -d "$base/dsp_floor.XXXXXX")
  mkdir "$scratch/reference" "$scratch/a" "$scratch/b"
  (cd "$scratch/reference" && "$program")
  echo "== $what ($base)"
  "$build/bench/paired_timing" "$pairs" \
    "cd '$scratch/a' && exec '$program'" \
    "cd '$scratch/b' && exec '$floor' '$scratch/reference'"
  rm -rf "$scratch"
}

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  compare /dev/shm tmpfs
fi
compare "${TMPDIR:-/tmp}" disk

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/reference" "$scratch/a" "$scratch/b"
(cd "$scratch/reference" && "$program")
if command -v valgrind >/dev/null; then
  for run in program floor; do
    rm -f "$scratch"/a/* "$scratch"/b/*
    if [ $run = program ]; then dir=a; command=("$program"); else dir=b; command=("$floor" "$scratch/reference"); fi
    count=$(cd "$scratch/$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "${command[@]}" 2>&1 |
            sed -n 's/.*Collected : //p')
    echo "$run: $count instructions (a whole run, empty folder)"
  done
fi
if [ -x /usr/bin/time ]; then
  (cd "$scratch/a" && /usr/bin/time -f "dsp_init_tables peak resident set: %M KiB" "$program")
  (cd "$scratch/b" && /usr/bin/time -f "floor peak resident set: %M KiB" "$floor" "$scratch/reference")
fi
