// SPDX-License-Identifier: MIT
// The plain forms of the arithmetic and of the files, step by step, over
// whole tables: the program's row-at-a-time, faster forms are checked
// against these.
#ifndef DSP_INIT_TABLES_REFERENCE_H
#define DSP_INIT_TABLES_REFERENCE_H

#include <cstdint>
#include <string>

#include "output/sparse_include.h"
#include "tables/tables.h"

// A whole table, row r at [r]: what the tests compare, never what the
// program holds.
using table = std::int32_t[table_rows][table_columns];

// The normaliser as a loop of up to 32 doublings.
mantissa_exponent reference_normalize(double u);

// The unscaled power of row i, column j: pow(2, (j - 4090) * slope).
double reference_power(int i, int j);

// Both tables of one set, pow and the loop applied to every entry of rows
// 0 to 28; rows 29 to 32 zero; nothing saturated.
void reference_generate(double scale, table& mantissas, table& exponents);

// Both tables of one set from the program's evaluate_row, rows 0 to 28;
// rows 29 to 32 zero; nothing saturated.
void program_generate(double scale, table& mantissas, table& exponents);

// The include file's text for t as evaluated, printed value by value with
// printf formats; a mantissa overflow is never listed, and printed
// 0x7FFFFFFF where a stretch holds it.
std::string reference_include(const char* array_name, const table& t, include_kind kind);

// The dump of t, each entry's bytes put together one by one, least
// significant first; when saturating, an overflow marker is 2147483647.
std::string reference_dump(const table& t, bool saturating);

#endif
