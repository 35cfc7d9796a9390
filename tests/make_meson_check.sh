#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Make and Meson builds of examples/without_cmake, as their users build
# them, each in a copy of its own: the lookup program
# builds and runs; a rebuild with nothing changed runs nothing; a generator
# newer than its last run runs again and, writing the same bytes, makes
# nothing recompile.  Meson is skipped where it is missing.
# Usage: make_meson_check.sh <checkout> <scratch folder> <generator program>
set -euo pipefail
root=$1 scratch=$2 program=$3
fail() { echo "$tool check: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"
cp "$program" "$scratch/dsp_init_tables" # a copy, to make it newer at will
generator="$scratch/dsp_init_tables"

tool=make
cp -r "$root/examples/without_cmake" "$scratch/make"
build() { make -C "$scratch/make" DSP_INIT_TABLES="$generator" READER="$root/include" 2>&1; }
build >/dev/null
"$scratch/make/lookup" >/dev/null || fail "the lookup program fails"
out=$(build)
grep -q "'lookup' is up to date" <<<"$out" || fail "a no-op rebuild ran: $out"
sleep 0.01 && touch "$generator"
out=$(build)
grep -q -- '--output-dir tables' <<<"$out" || fail "the newer generator did not run: $out"
! grep -q -- ' -c ' <<<"$out" || fail "the same tables recompiled: $out"
echo "make: builds; a no-op rebuild runs nothing; a newer generator recompiles nothing"

tool=meson
if ! command -v meson >/dev/null; then
  echo "meson skipped: meson not found (Debian package meson)"
  exit 0
fi
cp -r "$root/examples/without_cmake" "$scratch/meson"
meson setup "$scratch/meson/build" "$scratch/meson" -Dgenerator="$generator" \
  -Dreader_dir="$root/include" >/dev/null
build() { meson compile -C "$scratch/meson/build" 2>&1; }
build >/dev/null
"$scratch/meson/build/lookup" >/dev/null || fail "the lookup program fails"
out=$(build)
grep -q 'ninja: no work to do' <<<"$out" || fail "a no-op rebuild ran: $out"
sleep 0.01 && touch "$generator"
out=$(build)
grep -q 'Generating dsp_tables' <<<"$out" || fail "the newer generator did not run: $out"
! grep -q 'Compiling C object' <<<"$out" || fail "the same tables recompiled: $out"
echo "meson: builds; a no-op rebuild runs nothing; a newer generator recompiles nothing"
