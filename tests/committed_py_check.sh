#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Meson recipe's check (examples/without_cmake/dsp_init_tables_committed.py)
# in each layout, with a generator that passes every check: its record and
# its dependency file name the files of the layout its options ask for, so
# that a table file edited after a check that passed makes the next build
# check again, and a build with nothing changed does not.
# Usage: committed_py_check.sh <source root> <scratch folder>
# Exits 77 (skipped) where no python3 runs the recipe.
set -euo pipefail
root=$1 scratch=$2
command -v python3 >/dev/null || { echo "skipped: no python3"; exit 77; }
fail() { echo "committed recipe ($layout): $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"
generator="$scratch/generator"
printf '#!/bin/sh\nexit 0\n' >"$generator" && chmod +x "$generator"
printf '/* reader */\n' >"$scratch/reader.h"
# Each case: its name, then the options that name its layout.
for case in "int --layout=int" "compact --layout=compact" "compact-apart --layout compact"; do
  read -r layout options <<<"$case"
  prefix=dsp_init_
  [ "$layout" = int ] || prefix=dsp_compact_
  folder="$scratch/$layout tables"
  mkdir -p "$folder"
  cp "$scratch/reader.h" "$folder/dsp_init_tables_reader.h"
  for file in dsp_init_tables.h "$prefix"tpb0.inc "$prefix"tpbp0.inc "$prefix"tpmb0.inc "$prefix"tpmbp0.inc; do
    echo "/* $file */" >"$folder/$file"
  done
  stamp="$scratch/$layout.checked"
  check() {
    python3 "$root/examples/without_cmake/dsp_init_tables_committed.py" check "$folder" "$scratch/reader.h" \
      "$scratch" "$stamp" "$generator" --output-dir "$folder" --header --no-dumps $options 2>&1
  }
  out=$(check) || fail "the first check failed: $out"
  grep -q 'Checking the committed' <<<"$out" || fail "the first check did not run: $out"
  grep -q -F "${prefix}tpmbp0.inc" "$stamp.d" || fail "the dependency file names no ${prefix}tpmbp0.inc: $(cat "$stamp.d")"
  out=$(check) || fail "the second check failed: $out"
  ! grep -q 'Checking the committed' <<<"$out" || fail "a check with nothing changed ran again"
  echo "/* edited */" >>"$folder/${prefix}tpbp0.inc"
  out=$(check) || fail "the check after an edit failed: $out"
  grep -q 'Checking the committed' <<<"$out" || fail "an edited ${prefix}tpbp0.inc was taken as checked"
done
echo "committed recipe: both layouts, their option in either form, checked again after an edit"
