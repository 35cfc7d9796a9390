#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What building the generator costs a user's first cross build: the
# Cortex-M4 firmware of examples/firmware configured and built from nothing
# with the generator built from the sources (add_subdirectory, a nested
# host build), and the same firmware given a prebuilt generator
# (DSP_INIT_TABLES_GENERATOR), alternately, pair after pair; then, in the
# build from the sources, a rebuild after one generator source is touched.
# Prints the median of each figure (wall and processor seconds) and of the
# per-pair ratios.  With --check, fails when the first build from the
# sources takes more than <ratio> times the prebuilt one's wall time (the
# ratio of runs side by side, which a slower or busier machine changes
# little), or when the touched rebuild compiles more than that one source
# or links more than once (counted, not timed).
# Usage: tools/build_cost.sh <prebuilt program> [pairs] [--check <ratio>]
#   (default 7 pairs; exits 77 where arm-none-eabi-gcc or its C library is missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: tools/build_cost.sh <prebuilt program> [pairs] [--check <ratio>]" >&2; exit 2; }
[ $# -ge 1 ] && [ -x "$1" ] || usage
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
pairs=7 max_ratio=""
if [[ "${1:-}" =~ ^[1-9][0-9]*$ ]]; then
  pairs=$1
  shift
fi
if [ "${1:-}" = --check ]; then
  [[ "${2:-}" =~ ^[0-9]+(\.[0-9]+)?$ ]] || usage
  max_ratio=$2
  shift 2
fi
[ $# -eq 0 ] || usage
if ! command -v arm-none-eabi-gcc >/dev/null ||
   [ "$(arm-none-eabi-gcc -print-file-name=nosys.specs)" = nosys.specs ]; then
  echo "skipped: no arm-none-eabi-gcc with its C library (Debian packages gcc-arm-none-eabi libnewlib-arm-none-eabi)"
  exit 77
fi
generator="Unix Makefiles"
! command -v ninja >/dev/null || generator=Ninja

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A copy of the sources, whose files may be touched.
mkdir "$scratch/sources"
cp -R "$root/CMakeLists.txt" "$root/cmake" "$root/src" "$root/include" "$root/examples" "$scratch/sources/"
firmware="$scratch/sources/examples/firmware"

# Runs a command with its output in $scratch/log; appends "wall cpu" (in
# seconds) to the file $1.
timed() {
  local figures=$1 TIMEFORMAT='%R %U %S' line
  shift
  line=$( { time "$@" >"$scratch/log" 2>&1; } 2>&1 ) || { cat "$scratch/log"; exit 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$line" >>"$figures"
}
# The firmware built from nothing in folder $2, with further options.
first_build() {
  local figures=$1 folder=$2
  shift 2
  rm -rf "$folder"
  timed "$figures" sh -c 'cmake -G "$1" -S "$2" -B "$3" -DCMAKE_TOOLCHAIN_FILE="$2/arm-none-eabi.cmake" \
    -DDSP_INIT_TABLES_SOURCE_DIR="$4" "$5" && cmake --build "$3"' \
    sh "$generator" "$firmware" "$folder" "$scratch/sources" "$@"
}

for ((k = 0; k < pairs; k++)); do
  # Alternately first, so that neither always finds the caches warm.
  if ((k % 2 == 0)); then
    first_build "$scratch/sources.txt" "$scratch/from_sources" -DDSP_INIT_TABLES_GENERATOR=
    first_build "$scratch/prebuilt.txt" "$scratch/prebuilt" -DDSP_INIT_TABLES_GENERATOR="$program"
  else
    first_build "$scratch/prebuilt.txt" "$scratch/prebuilt" -DDSP_INIT_TABLES_GENERATOR="$program"
    first_build "$scratch/sources.txt" "$scratch/from_sources" -DDSP_INIT_TABLES_GENERATOR=
  fi
  touch "$scratch/sources/src/run.cpp"
  timed "$scratch/rebuild.txt" cmake --build "$scratch/from_sources"
  # what it compiled and linked, "files programs", a line a pair
  echo "$(grep -c 'Building CXX object' "$scratch/log") $(grep -c 'Linking CXX executable' "$scratch/log")" \
    >>"$scratch/rebuilt.txt"
done
[ -x "$scratch/from_sources/dsp_init_tables/host/dsp_init_tables" ] ||
  { echo "build cost: the build from the sources built no generator" >&2; exit 1; }
[ ! -e "$scratch/prebuilt/dsp_init_tables/host" ] ||
  { echo "build cost: the build with a prebuilt generator built one" >&2; exit 1; }

# Medians of each column, and of the per-pair ratios.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
column() { awk -v c="$2" '{ print $c }' "$1" | median; }
ratio() { paste "$scratch/sources.txt" "$scratch/prebuilt.txt" | awk -v c="$1" '{ print $c / $(c + 2) }' | median; }
wall_ratio=$(ratio 1) cpu_ratio=$(ratio 2)
rebuild_cpu=$(column "$scratch/rebuild.txt" 2)
echo "examples/firmware for a Cortex-M4 with $generator, medians of $pairs pairs:"
printf '  %-44s %8s s wall %8s s processor\n' \
  "first build, generator from the sources" "$(column "$scratch/sources.txt" 1)" "$(column "$scratch/sources.txt" 2)" \
  "first build, prebuilt generator" "$(column "$scratch/prebuilt.txt" 1)" "$(column "$scratch/prebuilt.txt" 2)" \
  "rebuild after touching src/run.cpp" "$(column "$scratch/rebuild.txt" 1)" "$rebuild_cpu"
printf '  from the sources / prebuilt: %.2fx wall, %.2fx processor\n' "$wall_ratio" "$cpu_ratio"
rebuilt=$(sort -u "$scratch/rebuilt.txt" | tr '\n' ';')
echo "  the rebuild after touching src/run.cpp compiled and linked (files programs): $rebuilt"
if [ -n "$max_ratio" ]; then
  awk -v r="$wall_ratio" -v m="$max_ratio" 'BEGIN { exit !(r <= m) }' ||
    { echo "build cost: a first build from the sources takes ${wall_ratio}x a prebuilt one's, over ${max_ratio}x" >&2; exit 1; }
  [ "$rebuilt" = "1 1;" ] ||
    { echo "build cost: a rebuild after one touched source compiled and linked (files programs): $rebuilt" >&2; exit 1; }
  echo "build cost within ${max_ratio}x; the touched rebuild compiled one file and linked once"
fi
