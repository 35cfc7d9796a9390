#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# dsp_init_tables_add(), its LAYOUT and READER, a table of calls: the
# outputs each names, or the error (or warning) it configures with.  LAYOUT takes
# either case, as the command line does; an unset or empty variable after
# it is an error, never a quiet choice of the default.  Generated tables
# with an OUTPUT_DIR in the sources are warned of, committed ones not.
# And the options each step passes to the generator: --sync in every step
# (the run, and for committed tables the check and the update) unless the
# cache variable DSP_INIT_TABLES_SYNC is OFF, then in none.
# Usage: add_arguments_check.sh <checkout> <scratch folder>
set -euo pipefail
root=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch"
cases=(
  "|dsp_init_tpb0.inc;tpb0.dmp"
  "LAYOUT INT|dsp_init_tpb0.inc;tpb0.dmp"
  "LAYOUT COMPACT NO_DUMPS|dsp_compact_tpb0.inc;dsp_compact_tpbp0.inc"
  "LAYOUT|LAYOUT takes INT or COMPACT, and was given nothing"
  "LAYOUT \${UNSET}|LAYOUT takes INT or COMPACT, and was given nothing"
  "LAYOUT \"\"|LAYOUT takes INT or COMPACT, and was given nothing"
  "COMMITTED READER HEADER NO_DUMPS|dsp_init_tpmbp0.inc;dsp_init_tables.h;dsp_init_tables_reader.h"
  "READER|READER goes with COMMITTED only"
  "LAYOUT compact|dsp_compact_tpb0.inc;tpb0.dmp"
  "LAYOUT Int NO_DUMPS|dsp_init_tpb0.inc;dsp_init_tpbp0.inc"
  "LAYOUT wide|LAYOUT takes INT or COMPACT, not \"wide\""
  "OUTPUT_DIR \${CMAKE_SOURCE_DIR}/generated|CMake Warning"
  "OUTPUT_DIR \${CMAKE_SOURCE_DIR}/tables COMMITTED|dsp_init_tpb0.inc;tpb0.dmp"
)
k=0
for c in "${cases[@]}"; do
  arguments=${c%%|*} want=${c#*|} project="$scratch/$k"
  mkdir -p "$project"
  cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(p NONE)
add_executable(dsp_init_tables::dsp_init_tables IMPORTED)
set_target_properties(dsp_init_tables::dsp_init_tables PROPERTIES IMPORTED_LOCATION /bin/true)
add_library(dsp_init_tables::reader INTERFACE IMPORTED)
set_target_properties(dsp_init_tables::reader PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$root/include")
include("$root/cmake/dsp_init_tables_add.cmake")
add_library(t INTERFACE)
dsp_init_tables_add(t OUTPUT_DIR tables $arguments OUTPUTS outputs)
list(TRANSFORM outputs REPLACE ".*/" "")
message(STATUS "outputs: \${outputs}")
CMAKE
  out=$(cmake -S "$project" -B "$project/build" 2>&1) || true
  grep -q -F -- "$want" <<<"$out" || { echo "dsp_init_tables_add(t $arguments): not '$want' in: $out" >&2; exit 1; }
  # Only generated tables in the sources are warned of.
  [[ $want == "CMake Warning" ]] || ! grep -q "CMake Warning" <<<"$out" ||
    { echo "dsp_init_tables_add(t $arguments): a warning: $out" >&2; exit 1; }
  k=$((k + 1))
done
# "<cache option>|<calls>|<what each step passes>"
passed=(
  "|NO_DUMPS|--no-dumps;--sync"
  "|COMMITTED HEADER|--header;--sync"
  "-DDSP_INIT_TABLES_SYNC=ON|LAYOUT COMPACT|--layout=compact;--sync"
  "-DDSP_INIT_TABLES_SYNC=OFF|NO_DUMPS|--no-dumps"
  "-DDSP_INIT_TABLES_SYNC=OFF|COMMITTED HEADER|--header"
)
for c in "${passed[@]}"; do
  IFS='|' read -r option arguments want <<<"$c"
  project="$scratch/$k"
  mkdir -p "$project"
  cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(p NONE)
add_executable(dsp_init_tables::dsp_init_tables IMPORTED)
set_target_properties(dsp_init_tables::dsp_init_tables PROPERTIES IMPORTED_LOCATION /bin/true)
include("$root/cmake/dsp_init_tables_add.cmake")
add_library(t INTERFACE)
dsp_init_tables_add(t OUTPUT_DIR \${CMAKE_SOURCE_DIR}/tables $arguments)
CMAKE
  out=$(cmake -S "$project" -B "$project/build" $option 2>&1) ||
    { echo "dsp_init_tables_add(t $arguments) $option: $out" >&2; exit 1; }
  # Each step's command, as the build tool has it: one for generated
  # tables, two (the check and the update) for committed ones.
  steps=$(grep -rhoE -- '-DOPTIONS=[^ "]*' "$project/build" | sed 's/^-DOPTIONS=//; s/\\;/;/g' | sort)
  expected=$(for n in $([[ $arguments == *COMMITTED* ]] && echo 1 2 || echo 1); do echo "$want"; done)
  [ "$steps" = "$expected" ] ||
    { echo "dsp_init_tables_add(t $arguments) $option: passes '$steps', not '$expected'" >&2; exit 1; }
  k=$((k + 1))
done
echo "dsp_init_tables_add: ${#cases[@]} calls, each with the outputs or the error it should have;" \
  "${#passed[@]} with the options each step passes"
