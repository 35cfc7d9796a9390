#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the tables cost in a Cortex-M4 firmware's flash, measured, in both
# layouts: the generated files in <int tables> and in <compact tables>
# (each with its dsp_init_tables.h) compiled with arm-none-eabi-gcc -O2 for
# the Cortex-M4, each array's bytes read from the object's symbols, as is
# the code of the reader's lookup compiled as a function of its own.
# Prints the Markdown table, and fails unless the compact layout's tables
# take at least 30% less flash than the int layout's.  With --check
# <file>, fails too unless <file> holds that table, as it stands, after the
# line "<!-- flash sizes: tools/flash_sizes.sh -->"; and with a README after
# it, unless the README's table of the files, after the line
# "<!-- the files: tools/flash_sizes.sh -->", holds these figures.
# Usage: tools/flash_sizes.sh <int tables> <compact tables> [--check <Markdown file> [<README>]]
# Exits 77 (skipped) when arm-none-eabi-gcc is missing.
set -euo pipefail
int_tables=$1 compact_tables=$2 check=${4:-} readme=${5:-}
root=$(cd "$(dirname "$0")/.." && pwd)
command -v arm-none-eabi-gcc >/dev/null ||
  { echo "skipped: arm-none-eabi-gcc not found (Debian package gcc-arm-none-eabi)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/reader.c" <<'EOF'
#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"
/* Both sets' rows, kept by their use here. */
const dsp_table_set dsp_sets[2] = {DSP_TABLE_SET_TPB, DSP_TABLE_SET_TPMB};
dsp_entry_case dsp_lookup(const dsp_table_set* set, int row, int column, dsp_entry* entry)
{
    return dsp_read_entry(set, row, column, entry);
}
EOF
for layout in int compact; do
  tables=${layout}_tables
  flags=(-O2 -mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16 -std=c99 -I "${!tables}" -I "$root/include")
  arm-none-eabi-gcc "${flags[@]}" -c -o "$scratch/tables_$layout.o" "$root/examples/without_cmake/tables.c"
  arm-none-eabi-gcc "${flags[@]}" -c -o "$scratch/reader_$layout.o" "$scratch/reader.c"
done
# The size of each symbol named in the objects of a layout, in bytes, added up.
size_of() {
  local layout=$1
  shift
  arm-none-eabi-nm -S --radix=d "$scratch/tables_$layout.o" "$scratch/reader_$layout.o" |
    awk -v names=" $* " 'index(names, " " $4 " ") { total += $2 } END { print total + 0 }'
}
# 28568 as 28,568.
grouped() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }

table="| on a Cortex-M4, \`arm-none-eabi-gcc -O2\` | int layout, bytes of flash | compact layout, bytes of flash |
|---|---|---|"
files="| table | include file, array | flash on a Cortex-M4 | \`--layout=compact\`: include file, array | flash | dump file |
|---|---|---|---|---|---|"
all_int="" all_compact=""
what=("mantissas, scale √2⁄20" "exponents, scale √2⁄20" "mantissas, scale 0.2" "exponents, scale 0.2")
k=0
for name in tpb tpbp tpmb tpmbp; do
  int_bytes=$(grouped "$(size_of int "init_$name")") compact_bytes=$(grouped "$(size_of compact "init_${name}_compact")")
  table+=$'\n'"| \`init_$name\` (\`dsp_init_${name}0.inc\`), \`init_${name}_compact\` (\`dsp_compact_${name}0.inc\`) | $int_bytes | $compact_bytes |"
  files+=$'\n'"| ${what[k]} | \`dsp_init_${name}0.inc\`, \`init_$name\` | $int_bytes B | \`dsp_compact_${name}0.inc\`, \`init_${name}_compact\` | $compact_bytes B | \`${name}0.dmp\` |"
  all_int+=" init_$name" all_compact+=" init_${name}_compact"
  k=$((k + 1))
done
rows_int="" rows_compact=""
for name in tpb tpbp tpmb tpmbp; do
  rows_int+=" init_${name}_row_starts" rows_compact+=" init_${name}_compact_rows"
done
int_total=$(size_of int $all_int $rows_int) compact_total=$(size_of compact $all_compact $rows_compact)
table+=$'\n'"| the four arrays | $(grouped "$(size_of int $all_int)") | $(grouped "$(size_of compact $all_compact)") |"
table+=$'\n'"| the rows: row starts (\`dsp_init_tables.h\`), \`init_*_compact_rows\` (the include files) | $(grouped "$(size_of int $rows_int)") | $(grouped "$(size_of compact $rows_compact)") |"
saving="$(( (int_total - compact_total) * 100 / int_total ))% less"
table+=$'\n'"| **the tables** | **$(grouped "$int_total")** | **$(grouped "$compact_total")** ($saving) |"
files+=$'\n'"| the tables, with their rows | | $(grouped "$int_total") B | | $(grouped "$compact_total") B ($saving) | |"
table+=$'\n'"| the reader's lookup, \`dsp_read_entry\`, as a function of its own | $(grouped "$(size_of int dsp_lookup)") | $(grouped "$(size_of compact dsp_lookup)") |"
echo "$table"

# At least 30% less: compact <= 70% of int.
[ $((compact_total * 10)) -le $((int_total * 7)) ] ||
  { echo "the compact layout's tables take $compact_total bytes, not 30% less than $int_total" >&2; exit 1; }

if [ -n "$check" ]; then
  documented=$(awk '/^<!-- flash sizes: tools\/flash_sizes.sh -->$/ { on = 1; next } on && /^$/ { exit } on' "$check")
  [ "$documented" = "$table" ] || { echo "$check holds another table:" >&2; echo "$documented" >&2; exit 1; }
  echo "$check holds these figures"
fi
if [ -n "$readme" ]; then
  documented=$(awk '/^<!-- the files: tools\/flash_sizes.sh -->$/ { on = 1; next } on && /^$/ { exit } on' "$readme")
  [ "$documented" = "$files" ] || { echo "$readme holds another table of the files:" >&2; echo "$documented" >&2;
    echo "where these figures would be:" >&2; echo "$files" >&2; exit 1; }
  echo "$readme holds these figures"
fi
