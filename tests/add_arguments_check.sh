#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# dsp_init_tables_add(), its LAYOUT and READER, a table of calls: the
# outputs each names, or the error (or warning) it configures with.  LAYOUT takes
# either case, as the command line does; a keyword with no value, or an
# unset or empty variable after it, is an error naming it, never a quiet
# choice of the default; a folder whose name CMake takes for false (off,
# N) is a folder all the same.  Generated tables with an OUTPUT_DIR in the
# sources are warned of, committed ones not.
# And the options each step passes to the generator, as a generator that
# records its arguments gets them: --sync in every step (the run, and for
# committed tables the check and the update) unless the cache variable
# DSP_INIT_TABLES_SYNC is OFF, then in none; --local-lock with LOCAL_LOCK.
# And several calls on one target, each into a folder of its own, each
# step with its own options; a second call into one folder refused.
# Usage: add_arguments_check.sh <checkout> <scratch folder>
set -euo pipefail
root=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch"
# CMake's messages with their lines joined, as CMake wraps them.
flat() { tr -s ' \n' '  ' <<<"$1"; }
cases=(
  "|dsp_init_tpb0.inc;tpb0.dmp"
  "LAYOUT INT|dsp_init_tpb0.inc;tpb0.dmp"
  "LAYOUT COMPACT NO_DUMPS|dsp_compact_tpb0.inc;dsp_compact_tpbp0.inc"
  "LAYOUT|no value given to LAYOUT (an unset or empty variable?)"
  "LAYOUT \${UNSET}|no value given to LAYOUT (an unset or empty variable?)"
  "LAYOUT \"\"|no value given to LAYOUT (an unset or empty variable?)"
  "OUTPUT_DIR \${UNSET}|no value given to OUTPUT_DIR (an unset or empty variable?)"
  "LAYOUT \${UNSET} OUTPUT_DIR \"\"|no value given to LAYOUT, OUTPUT_DIR (an unset or empty variable?)"
  "OUTPUT_DIR tables COMMITTED READER HEADER NO_DUMPS|dsp_init_tpmbp0.inc;dsp_init_tables.h;dsp_init_tables_reader.h"
  "READER|READER goes with COMMITTED only"
  "LAYOUT compact|dsp_compact_tpb0.inc;tpb0.dmp"
  "LAYOUT Int NO_DUMPS|dsp_init_tpb0.inc;dsp_init_tpbp0.inc"
  "LAYOUT wide|LAYOUT takes INT or COMPACT, not \"wide\""
  "OUTPUT_DIR \${CMAKE_SOURCE_DIR}/generated|CMake Warning"
  "OUTPUT_DIR \${CMAKE_SOURCE_DIR}/tables COMMITTED|dsp_init_tpb0.inc;tpb0.dmp"
  "OUTPUT_DIR off|folders: [off]"
  "OUTPUT_DIR N COMMITTED|folders: [N]"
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
dsp_init_tables_add(t $arguments OUTPUTS outputs)
list(TRANSFORM outputs REPLACE ".*/" "")
message(STATUS "outputs: \${outputs}")
get_target_property(folders t INTERFACE_INCLUDE_DIRECTORIES)
list(TRANSFORM folders REPLACE "^\${CMAKE_BINARY_DIR}/|^\${CMAKE_SOURCE_DIR}/" "")
message(STATUS "folders: [\${folders}]")
CMAKE
  out=$(cmake -S "$project" -B "$project/build" 2>&1) || true
  grep -q -F -- "$want" <<<"$(flat "$out")" || { echo "dsp_init_tables_add(t $arguments): not '$want' in: $out" >&2; exit 1; }
  # Only generated tables in the sources are warned of.
  [[ $want == "CMake Warning" ]] || ! grep -q "CMake Warning" <<<"$out" ||
    { echo "dsp_init_tables_add(t $arguments): a warning: $out" >&2; exit 1; }
  k=$((k + 1))
done
# A generator that records its arguments, ';' after each, a line a run,
# in calls beside it.
recorder=$scratch/recorder/dsp_init_tables
mkdir -p "${recorder%/*}"
printf '#!/bin/sh\n# SPDX-License-Identifier: MIT\nprintf "%%s;" "$@" >>"${0%%/*}/calls"\necho >>"${0%%/*}/calls"\n' \
  >"$recorder"
chmod +x "$recorder"
# The runs recorded since the last call, sorted, a line each: "check" or
# "run", and the options after the folder, ';' between.
runs() {
  sed -E 's/^(--check;)?--output-dir;[^;]*;(.*);$/\1 \2/; s/^--check; /check /; s/^ /run /' "${recorder%/*}/calls" | sort
  rm -f "${recorder%/*}/calls"
}
# A project of calls $2 (one a line) on a target t, with the generator that
# records, configured with the cache option $1 into $project/build; its
# output in $out, its status returned.
project_of() {
  project="$scratch/$k"
  k=$((k + 1))
  mkdir -p "$project/tables"
  cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(p NONE)
add_executable(dsp_init_tables::dsp_init_tables IMPORTED)
set_target_properties(dsp_init_tables::dsp_init_tables PROPERTIES IMPORTED_LOCATION "$recorder")
include("$root/cmake/dsp_init_tables_add.cmake")
add_library(t INTERFACE)
$2
CMAKE
  out=$(cmake -S "$project" -B "$project/build" "${ninja[@]}" $1 2>&1)
}
# (Ninja where there is one: the quicker build.)
ninja=()
! command -v ninja >/dev/null || ninja=(-G Ninja)
# Runs the build's steps named.
steps() {
  out=$(cmake --build "$project/build" --target "$@" 2>&1) || { echo "the steps $*: $out" >&2; exit 1; }
}
# The options each step passes to the generator, as the generator gets
# them: generated tables run it once; committed ones check and update.
# "<cache option>|<arguments>|<its options>"
passed=(
  "|NO_DUMPS|--no-dumps;--sync"
  "|COMMITTED HEADER|--header;--sync"
  "-DDSP_INIT_TABLES_SYNC=ON|LAYOUT COMPACT|--layout=compact;--sync"
  "-DDSP_INIT_TABLES_SYNC=OFF|NO_DUMPS|--no-dumps"
  "-DDSP_INIT_TABLES_SYNC=OFF|COMMITTED HEADER|--header"
  "|LOCAL_LOCK|--local-lock;--sync"
  "|COMMITTED LOCAL_LOCK HEADER|--local-lock;--header;--sync"
)
for c in "${passed[@]}"; do
  IFS='|' read -r option arguments want <<<"$c"
  project_of "$option" "dsp_init_tables_add(t OUTPUT_DIR \${CMAKE_SOURCE_DIR}/tables $arguments)" ||
    { echo "dsp_init_tables_add(t $arguments) $option: $out" >&2; exit 1; }
  if [[ $arguments == *COMMITTED* ]]; then
    steps t_dsp_tables t_dsp_tables_update
    expected=$(printf 'check %s\nrun %s\n' "$want" "$want")
  else
    steps t_dsp_tables
    expected="run $want"
  fi
  got=$(runs)
  [ "$got" = "$expected" ] ||
    { echo "dsp_init_tables_add(t $arguments) $option: the generator got '$got', not '$expected'" >&2; exit 1; }
done
# Several calls on one target, each with a folder of its own: each step
# runs with its own options, into its own folder, and each folder is on
# the target's include path; a further call into a folder the target has
# already, spelt another way (./tables/ for tables), is refused.  (The first
# folder has a name CMake's if() takes for false, x-NOTFOUND; a further
# call's folder a separator at its end, which its targets' names leave out.)
project_of "" 'dsp_init_tables_add(t OUTPUT_DIR x-NOTFOUND)
dsp_init_tables_add(t OUTPUT_DIR ./compact/ LAYOUT COMPACT)
dsp_init_tables_add(t OUTPUT_DIR ${CMAKE_SOURCE_DIR}/tables COMMITTED NO_DUMPS)
dsp_init_tables_add(t OUTPUT_DIR ${CMAKE_SOURCE_DIR}/more/tables COMMITTED HEADER)
get_target_property(folders t INTERFACE_INCLUDE_DIRECTORIES)
list(TRANSFORM folders REPLACE "^${CMAKE_BINARY_DIR}/|^${CMAKE_SOURCE_DIR}/" "")
message(STATUS "folders: ${folders}")' || { echo "several calls: $out" >&2; exit 1; }
grep -q -F -- "folders: x-NOTFOUND;compact;tables;more/tables" <<<"$out" ||
  { echo "several calls: not the four folders on the include path: $out" >&2; exit 1; }
mkdir -p "$project/more/tables"
steps t_dsp_tables t_dsp_tables_compact t_dsp_tables_tables t_dsp_tables_tables_update t_dsp_tables_tables_2 \
  t_dsp_tables_tables_2_update
got=$(runs)
expected=$(printf '%s\n' "check --header;--sync" "check --no-dumps;--sync" "run --header;--sync" \
  "run --layout=compact;--sync" "run --no-dumps;--sync" "run --sync" | sort)
[ "$got" = "$expected" ] || { echo "several calls: the generator got '$got', not '$expected'" >&2; exit 1; }
if project_of "" 'dsp_init_tables_add(t OUTPUT_DIR tables)
dsp_init_tables_add(t OUTPUT_DIR ./tables/ HEADER)'; then
  echo "a second call into the same folder: not refused: $out" >&2; exit 1
fi
grep -q -F "t has the tables in $project/build/tables already" <<<"$(flat "$out")" ||
  { echo "a second call into the same folder: not refused so: $out" >&2; exit 1; }
echo "dsp_init_tables_add: ${#cases[@]} calls, each with the outputs or the error it should have;" \
  "${#passed[@]} with the options the generator gets in each step; several calls on one target"
