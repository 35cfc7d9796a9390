#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A whole run of the generator against its physical floor (bench/floor.cpp:
# the eight temporaries created, written with one writev each, renamed into
# place; static; nothing computed), timed alternately as whole processes
# by build/bench/paired_timing: the median of 41 per-pair ratios, on tmpfs
# (/dev/shm, where the disk's writeback does not blur them) and on the disk
# (the system's temporary folder), with each command's folder prepared the
# same way, untimed, before each of its runs:
#   empty    no files: every output is new;
#   stale    files of the same names and sizes, other bytes: every output
#            replaces one (the case of a generator that has changed);
#   current  the very files: a rerun (the case of most builds), which
#            leaves them untouched while the floor writes them again;
#   header   no files, with --header: nine new outputs (the floor writes
#            the same nine).
# Then the instructions of each (valgrind --tool=callgrind, where valgrind is
# installed) and the peak resident set of each.
# Usage: bench/compare_with_floor.sh [build directory] [pairs]   (default: build 41)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
pairs=${2:-41}
program="$build/dsp_init_tables"
floor="$build/bench/floor"

# Compares the two in a scratch folder under base; prints a line per state.
compare() {
  local base=$1 what=$2 scratch state option files
  scratch=$(mktemp -d "$base/dsp_floor.XXXXXX")
  mkdir "$scratch/current" "$scratch/header" "$scratch/stale" "$scratch/a" "$scratch/b"
  (cd "$scratch/current" && "$program")
  (cd "$scratch/header" && "$program" --header)
  for f in "$scratch"/current/*; do
    head -c "$(wc -c < "$f")" /dev/zero | tr '\0' x > "$scratch/stale/${f##*/}"
  done
  echo "== $what ($base): program / floor"
  for state in empty stale current header; do
    printf '%-8s ' "$state"
    # $1 is the folder of the command about to run: a or b.
    option="" files=current
    [ "$state" != header ] || option=--header files=header
    case $state in
      empty | header) prepare='rm -f "$1"/*' ;;
      *) prepare="rm -f \"\$1\"/* && cp $state/* \"\$1\"/" ;;
    esac
    (cd "$scratch" && "$build/bench/paired_timing" --prepare "$prepare" "$pairs" \
      "cd a && exec '$program'${option:+ $option}" "cd b && exec '$floor' '$scratch/$files'")
  done
  rm -rf "$scratch"
}

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  compare /dev/shm tmpfs
fi
compare "${TMPDIR:-/tmp}" disk

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/current" "$scratch/a" "$scratch/b"
(cd "$scratch/current" && "$program")
if command -v valgrind >/dev/null; then
  for run in program floor; do
    rm -f "$scratch"/a/* "$scratch"/b/*
    if [ $run = program ]; then dir=a; command=("$program"); else dir=b; command=("$floor" "$scratch/current"); fi
    count=$(cd "$scratch/$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "${command[@]}" 2>&1 |
            sed -n 's/.*Collected : //p')
    echo "$run: $count instructions (a whole run, empty folder)"
  done
fi
if [ -x /usr/bin/time ]; then
  rm -f "$scratch"/a/* "$scratch"/b/*
  (cd "$scratch/a" && /usr/bin/time -f "dsp_init_tables peak resident set: %M KiB" "$program")
  (cd "$scratch/b" && /usr/bin/time -f "floor peak resident set: %M KiB" "$floor" "$scratch/current")
fi
