#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program the tests run is the code that ships: each function of the
# installed program (its own, C++ names) is in the build tree's program, of
# the same size.  The two are linked differently (statically, and as
# packages are), from the same objects; a build that compiled or optimised
# one of them otherwise (across files, say) fails here.
# Usage: shipped_code_check.sh <build tree's program> <installed program>
set -euo pipefail
tested=$1 shipped=$2
if ! command -v nm >/dev/null; then
  echo "skipped: nm not found (Debian package binutils)"
  exit 77
fi
# "size name" of each defined function with a C++ name
functions() { nm -S --defined-only "$1" | awk '$3 ~ /^[tT]$/ && $4 ~ /^_Z/ { print $2, $4 }' | sort -u; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
functions "$shipped" >"$scratch/shipped"
functions "$tested" >"$scratch/tested"
count=$(wc -l <"$scratch/shipped")
if ! nm -S --defined-only "$shipped" 2>/dev/null | awk 'NF == 4 { found = 1 } END { exit !found }'; then
  echo "skipped: this nm gives no sizes of symbols"
  exit 77
fi
if [ "$count" -lt 20 ]; then
  echo "shipped code check: $shipped has $count functions of its own; stripped?" >&2
  exit 1
fi
differing=$(comm -23 "$scratch/shipped" "$scratch/tested")
if [ -n "$differing" ]; then
  echo "shipped code check: functions of $shipped missing from $tested or of another size there:" >&2
  echo "$differing" >&2
  exit 1
fi
echo "the tested program holds the $count functions of the shipped one, each of the same size"
