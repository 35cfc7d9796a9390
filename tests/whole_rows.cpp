// SPDX-License-Identifier: MIT
#include "whole_rows.h"

#include <algorithm>

column_span evaluate_row(double scale, int row, table_row& mantissas, table_row& exponents)
{
    // evaluate_window fills these buffers from element 0; element k then goes to column w.begin +
    // k of the row, so the copies below shift the window into place.
    std::int32_t window_m[max_window_columns], window_e[max_window_columns];
    const column_span w = evaluate_window(scale, row, window_m, window_e);
    std::fill_n(mantissas, w.begin, 0);
    std::fill_n(exponents, w.begin, -max_doublings);
    std::copy_n(window_m, w.end - w.begin, mantissas + w.begin);
    std::copy_n(window_e, w.end - w.begin, exponents + w.begin);
    // Columns from w.end to the last take the overflow marker, so the three spans together cover
    // every column exactly once.
    std::fill_n(mantissas + w.end, table_columns - w.end, overflow_marker);
    std::fill_n(exponents + w.end, table_columns - w.end, -max_doublings);
    return w;
}

// Passes the row's full width, table_columns, to the overload that takes a column count.
void saturate_mantissas(table_row& mantissas) { saturate_mantissas(mantissas, table_columns); }
