#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times a whole run of the generator against its physical floor (create the
# eight temporaries, write their final sizes from one small buffer, rename
# them into place), alternately, and prints the median ratio; then the
# peak resident set of each.
# Usage: bench/compare_with_floor.sh [build directory] [pairs]   (default: build 31)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
pairs=${2:-31}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/reference" "$scratch/a" "$scratch/b"
(cd "$scratch/reference" && "$build/dsp_init_tables")

"$build/bench/paired_timing" "$pairs" \
  "cd '$scratch/a' && exec '$build/dsp_init_tables'" \
  "cd '$scratch/b' && exec '$build/bench/floor' '$scratch/reference'"
if [ -x /usr/bin/time ]; then
  (cd "$scratch/a" && /usr/bin/time -f "dsp_init_tables peak resident set: %M KiB" "$build/dsp_init_tables")
  (cd "$scratch/b" && /usr/bin/time -f "floor peak resident set: %M KiB" "$build/bench/floor" "$scratch/reference")
fi
