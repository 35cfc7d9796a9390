#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A project with a multi-config generator (Ninja Multi-Config) that adds
# this one as a subdirectory or finds its installed package: one build
# generates the tables, and building another configuration, or switching
# back, neither reruns the generator nor rebuilds what includes the tables.
# Usage: multi_config_check.sh <checkout> <scratch folder> subdirectory|package [prefix]
# Exits 77 (skipped) when ninja is missing.
set -euo pipefail
root=$1 build=$2 how=$3 prefix=${4:-}
if ! command -v ninja >/dev/null; then
  echo "skipped: ninja not found (Debian package ninja-build)"
  exit 77
fi
fail() { echo "multi-config check ($how): $*" >&2; exit 1; }

case $how in
  subdirectory) source=(-DDSP_INIT_TABLES_SOURCE_DIR="$root") ;;
  package) source=(-DCMAKE_PREFIX_PATH="$prefix") ;;
  *) fail "unknown way '$how'" ;;
esac
rm -rf "$build"
cmake -S "$root/examples" -B "$build" -G "Ninja Multi-Config" "${source[@]}" >/dev/null
table="$build/lookup_example_dsp_tables/tpb0.dmp"

cmake --build "$build" --config Release >"$build/first.log"
grep -q "Generating the DSP tables" "$build/first.log" || fail "the first build generated nothing"
stamp=$(stat -c %Y.%y "$table")

for config in Debug Release; do
  cmake --build "$build" --config $config >"$build/$config.log"
  if grep -E "Generating the DSP tables|lookup_example.c.o" "$build/$config.log" |
       grep -v "Debug/lookup_example.c.o"; then
    fail "switching to $config reran the generator or rebuilt the consumer"
  fi
  [ "$(stat -c %Y.%y "$table")" = "$stamp" ] || fail "switching to $config rewrote $table"
done
echo "multi-config check ($how) passed: Debug and Release share one run of the generator"
