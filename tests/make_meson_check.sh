#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Make or the Meson build of examples/without_cmake, as its users build
# it, in a copy of its own: the lookup program builds and runs; a rebuild
# with nothing changed runs nothing; a generator with the same bytes but
# newer than its last run runs nothing and recompiles nothing (Meson's
# build set up in the compact layout, Make's in the int one); the other
# layout chosen, then the first, then the other again, runs it again each
# time, and the program reads the layout asked for (with Make, the other
# layout's files left beside them and named); a rebuild in each layout
# runs nothing.
# Usage: make_meson_check.sh <checkout> <scratch folder> <generator program> make|meson
# Exits 77 (skipped) when the build tool is missing.
set -euo pipefail
root=$1 scratch=$2 program=$3 tool=$4
fail() { echo "$tool check: $*" >&2; exit 1; }
case $tool in
  make) package=make ;;
  meson) package=meson ;;
  *) fail "unknown build tool" ;;
esac
command -v "$tool" >/dev/null || { echo "skipped: $tool not found (Debian package $package)"; exit 77; }

rm -rf "$scratch" && mkdir -p "$scratch"
project="$scratch/project"
cp -r "$root/examples/without_cmake" "$project"
# A copy of the generator, to make it newer at will.
if [ "$tool" = make ]; then
  # Make splits paths at spaces: the makefile is given names relative to
  # its own folder, which hold none, for the generator and the reader.
  generator="$project/dsp_init_tables"
  cp "$program" "$generator"
  cp -r "$root/include" "$project/reader"
  build() { make -C "$project" DSP_INIT_TABLES=./dsp_init_tables READER=reader "$@" 2>&1; }
  build_in() { build LAYOUT="$1"; }
  rebuild_in() { build_in "$1"; }
  layouts=(compact int compact)
  tables="$project/tables"
  lookup="$project/lookup"
  no_work="'lookup' is up to date"
  generated=' --output-dir tables'
  compiled=' -c '
else
  generator="$scratch/dsp_init_tables"
  cp "$program" "$generator"
  # Set up in the compact layout: its build starts with no file of the
  # other one, so an output named for the wrong layout shows.
  meson setup "$project/build" "$project" -Dgenerator="$generator" -Dreader_dir="$root/include" -Dtables_layout=compact \
    >"$scratch/setup.log" 2>&1 || fail "setup: $(cat "$scratch/setup.log")"
  build() { meson compile -C "$project/build" 2>&1; }
  build_in() { meson configure "$project/build" -Dtables_layout="$1" >/dev/null && build; }
  rebuild_in() { build; }
  layouts=(int compact int)
  tables="$project/build"
  lookup="$project/build/lookup"
  no_work='ninja: no work to do'
  generated='Generating the DSP tables'
  compiled='Compiling C object'
fi

out=$(build) || fail "the first build fails: $out"
"$lookup" >/dev/null || fail "the lookup program fails"
out=$(build) || fail "a rebuild fails: $out"
grep -q -F -- "$no_work" <<<"$out" || fail "a no-op rebuild ran: $out"
sleep 0.01 && touch "$generator"
out=$(build) || fail "a rebuild with a newer generator fails: $out"
! grep -q -F -- "$generated" <<<"$out" || fail "the touched generator ran: $out"
! grep -q -F -- "$compiled" <<<"$out" || fail "the same tables recompiled: $out"
out=$(build) || fail "a rebuild fails: $out"
grep -q -F -- "$no_work" <<<"$out" || fail "the rebuild after that ran: $out"
# The layout switched, and back, and again: each time the program reads
# the layout asked for.  Make leaves the other layout's files, which the
# generator names; Meson removes the outputs its build no longer has.
for layout in "${layouts[@]}"; do
  out=$(build_in "$layout") || fail "the build in the $layout layout fails: $out"
  [ -f "$tables/dsp_${layout/int/init}_tpb0.inc" ] || fail "no $layout layout's files in $tables: $(ls "$tables")"
  grep -q DSP_INIT_TABLES_COMPACT "$tables/dsp_init_tables.h" && built=compact || built=int
  [ "$built" = "$layout" ] || fail "the $built layout built where $layout was asked for: $out"
  if [ "$tool" = make ]; then
    other=$([ "$layout" = int ] && echo compact || echo int)
    grep -q -F -- "is of the $other layout" <<<"$out" || fail "the $other layout's files were not named: $out"
  fi
  "$lookup" >/dev/null || fail "the lookup program fails in the $layout layout"
  # The build's outputs are the layout's own files: nothing runs again.
  out=$(rebuild_in "$layout") || fail "a rebuild in the $layout layout fails: $out"
  grep -q -F -- "$no_work" <<<"$out" || fail "a no-op rebuild in the $layout layout ran: $out"
done
echo "$tool: builds; a no-op rebuild runs nothing; a touched generator runs nothing; the compact layout builds and reads"
