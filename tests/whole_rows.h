// SPDX-License-Identifier: MIT
// Whole rows of a table, for the tests and benchmarks: the program itself
// evaluates only each row's pow window (evaluate_window), and never holds
// a row of 8192 columns.
#ifndef DSP_INIT_TABLES_WHOLE_ROWS_H
#define DSP_INIT_TABLES_WHOLE_ROWS_H

#include <cstdint>

#include "tables/tables.h"

// One row of a table: column c is element c.
using table_row = std::int32_t[table_columns];

// Row (0 to 28) of the set with this scale, every column: the window's
// columns from evaluate_window, mantissa 0 below it and the overflow marker
// above it, both with exponent -32.  Returns the window.
column_span evaluate_row(double scale, int row, table_row& mantissas, table_row& exponents);

// Replaces every overflow marker in a row of mantissas by saturated_mantissa.
void saturate_mantissas(table_row& mantissas);

#endif
