#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What building the generator costs a user's first cross build: the
# Cortex-M4 firmware of examples/firmware configured and built from nothing
# with the generator built from the sources (add_subdirectory, a host build
# of its own), the same firmware given a prebuilt generator
# (DSP_INIT_TABLES_GENERATOR), and the floor of that difference: the
# generator's sources compiled by the host's C++ compiler as one
# translation unit at -O2, linked, and run in an empty folder.  The three
# in turn, in an order that rotates, triple after triple; then, in the
# build from the sources, a rebuild after one generator source is touched.
# Prints the median of each figure (wall and processor seconds) and of the
# per-triple ratios: what the build from the sources costs beyond the
# prebuilt one, over the floor.  With --check, fails when that ratio of
# wall times or of processor times exceeds <ratio> (figures taken side by
# side, which a slower or busier machine changes little; the processor's,
# where a build compiling on two cores at once looks cheaper in wall time
# on a quiet machine than it is), or when the touched rebuild compiles more
# than one translation unit or links more than once (counted from the
# build's commands, not timed).
# Usage: tools/build_cost.sh <prebuilt program> [triples] [--check <ratio>]
#   (default 7 triples; exits 77 where arm-none-eabi-gcc or its C library,
#   or a host C++ compiler, is missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: tools/build_cost.sh <prebuilt program> [triples] [--check <ratio>]" >&2; exit 2; }
[ $# -ge 1 ] && [ -x "$1" ] || usage
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
triples=7 max_ratio=""
if [[ "${1:-}" =~ ^[1-9][0-9]*$ ]]; then
  triples=$1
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
# The host's compiler, as the host build finds it.
host_cxx=$(command -v c++ || command -v g++ || command -v clang++) ||
  { echo "skipped: no C++ compiler for the build host"; exit 77; }
generator="Unix Makefiles"
! command -v ninja >/dev/null || generator=Ninja

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A copy of the sources, whose files may be touched.
mkdir "$scratch/sources"
cp -R "$root/CMakeLists.txt" "$root/cmake" "$root/src" "$root/include" "$root/examples" "$scratch/sources/"
firmware="$scratch/sources/examples/firmware"
# The floor's one translation unit: every source of the program for this
# (POSIX) host, found in the folder rather than taken from the build files.
(cd "$scratch/sources/src" && find . -name '*.cpp' ! -path '*/windows/*' | LC_ALL=C sort |
  sed 's|^\./\(.*\)|#include "\1"|') >"$scratch/floor.cpp"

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

# The floor: the program compiled and linked from nothing, and run.
floor() {
  rm -rf "$scratch/floor" && mkdir -p "$scratch/floor/run"
  timed "$scratch/floor.txt" sh -c '"$1" -std=c++20 -O2 -DNDEBUG -ffp-contract=off -fno-fast-math -fno-exceptions \
    -D_FILE_OFFSET_BITS=64 -DDSP_INIT_TABLES_VERSION=\"0\" -I "$2/sources/src" "$2/floor.cpp" -o "$2/floor/program" &&
    cd "$2/floor/run" && ../program' sh "$host_cxx" "$scratch"
}
measure() {
  case $1 in
    sources) first_build "$scratch/sources.txt" "$scratch/from_sources" -DDSP_INIT_TABLES_GENERATOR= ;;
    prebuilt) first_build "$scratch/prebuilt.txt" "$scratch/prebuilt" -DDSP_INIT_TABLES_GENERATOR="$program" ;;
    floor) floor ;;
  esac
}

for ((k = 0; k < triples; k++)); do
  # Each first in turn, so that none always finds the caches warm.
  order=(sources prebuilt floor)
  for ((i = 0; i < 3; i++)); do
    measure "${order[(i + k) % 3]}"
  done
  touch "$scratch/sources/src/run.cpp"
  timed "$scratch/rebuild.txt" cmake --build "$scratch/from_sources" --verbose
  # What it compiled and linked, "translation units programs", a line a
  # triple: each command that compiles C++20 (the generator's only), and
  # each that writes a program named dsp_init_tables.
  echo "$(grep -c -e '-std=c++20' "$scratch/log") $(grep -c -E -e '-o [^ ]*dsp_init_tables( |$)' "$scratch/log")" \
    >>"$scratch/rebuilt.txt"
done
[ -x "$scratch/from_sources/dsp_init_tables/host/dsp_init_tables" ] ||
  { echo "build cost: the build from the sources built no generator" >&2; exit 1; }
[ ! -e "$scratch/prebuilt/dsp_init_tables/host" ] ||
  { echo "build cost: the build with a prebuilt generator built one" >&2; exit 1; }

# Medians of each column, and of the per-triple ratios.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
column() { awk -v c="$2" '{ print $c }' "$1" | median; }
ratio() { paste "$scratch/sources.txt" "$scratch/prebuilt.txt" | awk -v c="$1" '{ print $c / $(c + 2) }' | median; }
# what the build from the sources pays beyond the prebuilt one, over the floor
over_floor() {
  paste "$scratch/sources.txt" "$scratch/prebuilt.txt" "$scratch/floor.txt" |
    awk -v c="$1" '{ print ($c - $(c + 2)) / $(c + 4) }' | median
}
spread() {
  paste "$scratch/sources.txt" "$scratch/prebuilt.txt" "$scratch/floor.txt" |
    awk '{ print ($1 - $3) / $5 }' | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'
}
wall_ratio=$(ratio 1) cpu_ratio=$(ratio 2)
floor_ratio=$(over_floor 1) floor_cpu_ratio=$(over_floor 2)
rebuild_cpu=$(column "$scratch/rebuild.txt" 2)
echo "examples/firmware for a Cortex-M4 with $generator, medians of $triples triples:"
printf '  %-44s %8s s wall %8s s processor\n' \
  "first build, generator from the sources" "$(column "$scratch/sources.txt" 1)" "$(column "$scratch/sources.txt" 2)" \
  "first build, prebuilt generator" "$(column "$scratch/prebuilt.txt" 1)" "$(column "$scratch/prebuilt.txt" 2)" \
  "floor: one translation unit, -O2, linked, run" "$(column "$scratch/floor.txt" 1)" "$(column "$scratch/floor.txt" 2)" \
  "rebuild after touching src/run.cpp" "$(column "$scratch/rebuild.txt" 1)" "$rebuild_cpu"
printf '  from the sources / prebuilt: %.2fx wall, %.2fx processor\n' "$wall_ratio" "$cpu_ratio"
printf '  (from the sources - prebuilt) / floor: %.2fx wall (per triple %s), %.2fx processor\n' \
  "$floor_ratio" "$(spread)" "$floor_cpu_ratio"
rebuilt=$(sort -u "$scratch/rebuilt.txt" | tr '\n' ';')
echo "  the rebuild after touching src/run.cpp compiled and linked (translation units programs): $rebuilt"
if [ -n "$max_ratio" ]; then
  awk -v r="$floor_ratio" -v p="$floor_cpu_ratio" -v m="$max_ratio" 'BEGIN { exit !(r <= m && p <= m) }' ||
    { echo "build cost: building the generator costs a first build ${floor_ratio}x its floor in wall time," \
        "${floor_cpu_ratio}x in processor time, over ${max_ratio}x" >&2; exit 1; }
  [ "$rebuilt" = "1 1;" ] ||
    { echo "build cost: a rebuild after one touched source compiled and linked (translation units programs): $rebuilt" >&2; exit 1; }
  echo "build cost within ${max_ratio}x its floor; the touched rebuild compiled one translation unit and linked once"
fi
