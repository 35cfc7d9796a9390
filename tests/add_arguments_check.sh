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
# And two calls on one target, each into a folder of its own, each step
# with its own options; a further call into one folder, or with a file
# name the target has already, refused.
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
# in calls beside it; the line in one write, as the build may run two
# steps at once.
recorder=$scratch/recorder/dsp_init_tables
mkdir -p "${recorder%/*}"
printf '#!/bin/sh\n# SPDX-License-Identifier: MIT\nline=$(printf "%%s;" "$@")\nprintf "%%s\\n" "$line" >>"${0%%/*}/calls"\n' \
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
# Two calls on one target, each into a folder of its own with include
# files of other names (the other layout, HEADER in one): each step runs
# with its own options, into its own folder, and each folder is on the
# target's include path.  (The first folder has a name CMake's if() takes
# for false, x-NOTFOUND; the second a separator at its end, which its
# targets' names leave out, and a name taken already, so a number after it.)
project_of "" 'add_custom_target(t_dsp_tables_compact)
dsp_init_tables_add(t OUTPUT_DIR x-NOTFOUND HEADER)
dsp_init_tables_add(t OUTPUT_DIR ${CMAKE_SOURCE_DIR}/compact/ LAYOUT COMPACT COMMITTED NO_DUMPS)
get_target_property(folders t INTERFACE_INCLUDE_DIRECTORIES)
list(TRANSFORM folders REPLACE "^${CMAKE_BINARY_DIR}/|^${CMAKE_SOURCE_DIR}/" "")
message(STATUS "folders: [${folders}]")' || { echo "two calls: $out" >&2; exit 1; }
grep -q -F -- "folders: [x-NOTFOUND;compact]" <<<"$out" ||
  { echo "two calls: not the two folders on the include path: $out" >&2; exit 1; }
mkdir -p "$project/compact"
steps t_dsp_tables t_dsp_tables_compact_2 t_dsp_tables_compact_2_update
got=$(runs)
expected=$(printf '%s\n' "check --no-dumps;--layout=compact;--sync" "run --header;--sync" \
  "run --no-dumps;--layout=compact;--sync" | sort)
[ "$got" = "$expected" ] || { echo "two calls: the generator got '$got', not '$expected'" >&2; exit 1; }
# A further call refused where it would put a name on the target's include
# path twice (#include would find the earlier folder's file only), naming
# the file and the earlier folder (@ for the project), and into a folder
# the target has already, spelt another way (./tables/ for tables).
# "<calls, ';' between>|<the error>"
refused=(
  "dsp_init_tables_add(t);dsp_init_tables_add(t OUTPUT_DIR more NO_DUMPS)|t has dsp_init_tpb0.inc in @/build/t_dsp_tables already"
  "dsp_init_tables_add(t LAYOUT COMPACT);dsp_init_tables_add(t OUTPUT_DIR more LAYOUT compact)|t has dsp_compact_tpb0.inc in @/build/t_dsp_tables already"
  "dsp_init_tables_add(t OUTPUT_DIR a HEADER);dsp_init_tables_add(t OUTPUT_DIR b LAYOUT COMPACT HEADER)|t has dsp_init_tables.h in @/build/a already, and #include \"dsp_init_tables.h\" would find that file only"
  "add_library(dsp_init_tables::reader INTERFACE IMPORTED);dsp_init_tables_add(t OUTPUT_DIR a COMMITTED READER);dsp_init_tables_add(t OUTPUT_DIR b LAYOUT COMPACT COMMITTED READER)|t has dsp_init_tables_reader.h in @/a already"
  "dsp_init_tables_add(t OUTPUT_DIR tables);dsp_init_tables_add(t OUTPUT_DIR ./tables/ LAYOUT COMPACT)|t has the tables in @/build/tables already"
)
for c in "${refused[@]}"; do
  calls=${c%%|*} want=${c#*|}
  if project_of "" "${calls//;/$'\n'}"; then
    echo "$calls: not refused: $out" >&2; exit 1
  fi
  grep -q -F -- "${want//@/$project}" <<<"$(flat "$out")" || { echo "$calls: not refused so: $out" >&2; exit 1; }
done
echo "dsp_init_tables_add: ${#cases[@]} calls, each with the outputs or the error it should have;" \
  "${#passed[@]} with the options the generator gets in each step; two calls on one target;" \
  "${#refused[@]} further calls refused"
