#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The headers on targets other than the build host:
#   - with avr-gcc, whose int has 16 bits, the declarations header and the
#     reader each refuse to compile, in C89 and C99, saying why; in the
#     compact layout, both compile with the four include files and a
#     lookup, in C89 and C99, without a warning;
#   - with arm-none-eabi-gcc (C) and -g++ (C++), DSP_INIT_TABLES_ATTRIBUTES
#     places the four arrays in a section of their own, aligned as asked,
#     and by default they stay in .rodata; from C++17 on, a file that
#     includes the header only holds no row starts at -O0.
# Usage: header_targets_check.sh <checkout> <folder with the header and the
#        include files> <scratch folder> <the same of the compact layout>
# Exits 77 (skipped) when neither compiler is installed.
set -euo pipefail
root=$1 tables=$2 scratch=$3 compact=$4
have_avr=$(command -v avr-gcc || true)
have_arm=$(command -v arm-none-eabi-gcc || true)
if [ -z "$have_avr" ] && [ -z "$have_arm" ]; then
  echo "skipped: avr-gcc and arm-none-eabi-gcc not found (Debian packages gcc-avr, gcc-arm-none-eabi libnewlib-arm-none-eabi)"
  exit 77
fi
fail() { echo "header targets check: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"
includes=(-I "$tables" -I "$root/include")

if [ -n "$have_avr" ]; then
  for header in dsp_init_tables.h dsp_init_tables_reader.h; do
    printf '#include "%s"\nint avr_user;\n' "$header" >"$scratch/avr.c"
    for std in c89 c99; do
      if out=$(avr-gcc -mmcu=atmega328p -std=$std -pedantic -fsyntax-only "${includes[@]}" "$scratch/avr.c" 2>&1); then
        fail "$header compiled with a 16-bit int ($std)"
      fi
      grep -q "need an int of 32 bits" <<<"$out" || fail "$header, $std: no reason given: $out"
    done
  done
  echo "avr-gcc (16-bit int): both headers refuse to compile, in C89 and C99"
  cat >"$scratch/avr_compact.c" <<'SOURCE'
#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"
#include "dsp_compact_tpb0.inc"
#include "dsp_compact_tpbp0.inc"
#include "dsp_compact_tpmb0.inc"
#include "dsp_compact_tpmbp0.inc"
int32_t avr_mantissa(int row, int column);
int32_t avr_mantissa(int row, int column)
{
    static const dsp_table_set sets[2] = {DSP_TABLE_SET_TPB, DSP_TABLE_SET_TPMB};
    dsp_entry e;
    return dsp_read_entry(&sets[row & 1], row, column, &e) == DSP_ENTRY_LISTED ? e.mantissa : -e.shift;
}
SOURCE
  # <stdint.h> from avr-libc, as firmware has it; GCC's own without it
  freestanding=()
  echo '#include <stdint.h>' | avr-gcc -mmcu=atmega328p -E -x c - >/dev/null 2>&1 || freestanding=(-ffreestanding)
  for std in c89 c99; do
    out=$(avr-gcc -mmcu=atmega328p "${freestanding[@]}" -std=$std -Os -Wall -Wextra -pedantic -Wconversion \
      -Wsign-conversion -c -I "$compact" -I "$root/include" "$scratch/avr_compact.c" -o "$scratch/avr_compact.o" 2>&1) ||
      fail "the compact layout, $std: $out"
    [ -z "$out" ] || fail "the compact layout, $std, warns: $out"
  done
  echo "avr-gcc (16-bit int): the compact layout and the reader compile, in C89 and C99, without a warning${freestanding:+ (freestanding: no avr-libc)}"
else
  echo "avr-gcc not found (Debian package gcc-avr): the int check untested here"
fi

if [ -n "$have_arm" ]; then
  cat >"$scratch/arrays.c" <<'SOURCE'
#include "dsp_init_tables.h"
#include "dsp_init_tpb0.inc"
#include "dsp_init_tpbp0.inc"
#include "dsp_init_tpmb0.inc"
#include "dsp_init_tpmbp0.inc"
SOURCE
  cp "$scratch/arrays.c" "$scratch/arrays.cpp"
  attributes='__attribute__((section(".dsp_tables"), aligned(64)))'
  compilers=(arm-none-eabi-gcc:arrays.c)
  command -v arm-none-eabi-g++ >/dev/null && compilers+=(arm-none-eabi-g++:arrays.cpp)
  for entry in "${compilers[@]}"; do
    compiler=${entry%%:*} source=$scratch/${entry#*:}
    flags=(-mcpu=cortex-m4 -mthumb -O2 -Wall -Wextra -Werror -c "${includes[@]}")
    "$compiler" "${flags[@]}" -DDSP_INIT_TABLES_ATTRIBUTES="$attributes" "$source" -o "$scratch/placed.o"
    "$compiler" "${flags[@]}" "$source" -o "$scratch/default.o"
    for name in init_tpb init_tpbp init_tpmb init_tpmbp; do
      placed=$(arm-none-eabi-objdump -t "$scratch/placed.o" | awk -v s="$name" '$NF == s { print $(NF-2) }')
      [ "$placed" = .dsp_tables ] || fail "$compiler: $name is in '${placed:-no section}', not .dsp_tables"
      default=$(arm-none-eabi-objdump -t "$scratch/default.o" | awk -v s="$name" '$NF == s { print $(NF-2) }')
      [ "$default" = .rodata ] || fail "$compiler: by default $name is in '${default:-no section}'"
    done
    align=$(arm-none-eabi-objdump -h "$scratch/placed.o" | awk '$2 == ".dsp_tables" { print $NF }')
    [ "$align" = "2**6" ] || fail "$compiler: .dsp_tables aligned to $align"
    echo "$compiler: the four arrays in .dsp_tables, aligned to 64 bytes; in .rodata by default"
  done
  # What a file that includes the header only carries at -O0, where GCC
  # keeps an unused static const: from C++17 on, inline, the row starts
  # none (and a program one copy: the header_user_cxx17 test).
  if command -v arm-none-eabi-g++ >/dev/null; then
    printf '#include "dsp_init_tables.h"\nint header_only;\n' >"$scratch/header_only.cpp"
    for std in c++17 c++20; do
      arm-none-eabi-g++ -mcpu=cortex-m4 -mthumb -O0 -std=$std -Wall -Wextra -pedantic -Werror -c "${includes[@]}" \
        "$scratch/header_only.cpp" -o "$scratch/header_only.o"
      rodata=$(arm-none-eabi-size -A "$scratch/header_only.o" | awk '$1 ~ /^\.rodata/ { n += $2 } END { print n + 0 }')
      [ "$rodata" = 0 ] || fail "arm-none-eabi-g++ -O0 -std=$std: a file that includes the header only holds $rodata bytes of .rodata"
    done
    echo "arm-none-eabi-g++ -O0, C++17 and C++20: a file that includes the header only holds no row starts"
  fi
else
  echo "arm-none-eabi-gcc not found (Debian package gcc-arm-none-eabi): the placement untested here"
fi
