#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A single-config project that adds this one as a subdirectory and sets no
# build type keeps none: the generator's own Release default stays its own.
# Usage: subdirectory_cache_check.sh <checkout> <scratch folder>
set -euo pipefail
root=$1 build=$2
rm -rf "$build"
env -u CFLAGS -u CXXFLAGS cmake -S "$root/examples" -B "$build" -G "Unix Makefiles" \
  -DDSP_INIT_TABLES_SOURCE_DIR="$root" >/dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -n "$build_type" ]; then
  echo "the parent's CMAKE_BUILD_TYPE became '$build_type'" >&2
  exit 1
fi
echo "the parent's CMAKE_BUILD_TYPE stays empty"
