#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the tables cost in a Cortex-M4 firmware's flash, measured: the
# generated files in <tables> (with dsp_init_tables.h) compiled with
# arm-none-eabi-gcc -O2 for the Cortex-M4, each array's bytes read from the
# object's symbols, as is the code of the reader's lookup compiled as a
# function of its own.  Prints the Markdown table; with --check <file>,
# fails unless <file> holds that table, as it stands, after the line
# "<!-- flash sizes: tools/flash_sizes.sh -->".
# Usage: tools/flash_sizes.sh <tables> [--check <Markdown file>]
# Exits 77 (skipped) when arm-none-eabi-gcc is missing.
set -euo pipefail
tables=$1 check=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
command -v arm-none-eabi-gcc >/dev/null ||
  { echo "skipped: arm-none-eabi-gcc not found (Debian package gcc-arm-none-eabi)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/reader.c" <<'EOF'
#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"
/* Both sets' row starts, kept by their use here. */
const dsp_table_set dsp_sets[2] = {DSP_TABLE_SET_TPB, DSP_TABLE_SET_TPMB};
dsp_entry_case dsp_lookup(const dsp_table_set* set, int row, int column, dsp_entry* entry)
{
    return dsp_read_entry(set, row, column, entry);
}
EOF
flags=(-O2 -mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16 -std=c99 -I "$tables" -I "$root/include")
arm-none-eabi-gcc "${flags[@]}" -c -o "$scratch/tables.o" "$root/examples/without_cmake/tables.c"
arm-none-eabi-gcc "${flags[@]}" -c -o "$scratch/reader.o" "$scratch/reader.c"
# The size of each symbol named, in bytes, added up.
size_of() {
  local object=$1
  shift
  arm-none-eabi-nm -S --radix=d "$object" |
    awk -v names=" $* " 'index(names, " " $4 " ") { total += $2 } END { print total + 0 }'
}
# 28568 as 28,568.
grouped() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }

table="| on a Cortex-M4, \`arm-none-eabi-gcc -O2\` | bytes of flash |
|---|---|"
for name in tpb tpbp tpmb tpmbp; do
  table+=$'\n'"| \`init_$name\` (\`dsp_init_${name}0.inc\`) | $(grouped "$(size_of "$scratch/tables.o" "init_$name")") |"
done
table+=$'\n'"| the four arrays | $(grouped "$(size_of "$scratch/tables.o" init_tpb init_tpbp init_tpmb init_tpmbp)") |"
table+=$'\n'"| both sets' row starts (\`dsp_init_tables.h\`) | $(grouped "$(size_of "$scratch/reader.o" \
  init_tpb_row_starts init_tpbp_row_starts init_tpmb_row_starts init_tpmbp_row_starts)") |"
table+=$'\n'"| the reader's lookup, \`dsp_read_entry\`, as a function of its own | $(grouped "$(size_of "$scratch/reader.o" dsp_lookup)") |"
echo "$table"

if [ -n "$check" ]; then
  documented=$(awk '/^<!-- flash sizes: tools\/flash_sizes.sh -->$/ { on = 1; next } on && /^$/ { exit } on' "$check")
  [ "$documented" = "$table" ] || { echo "$check holds another table:" >&2; echo "$documented" >&2; exit 1; }
  echo "$check holds these figures"
fi
