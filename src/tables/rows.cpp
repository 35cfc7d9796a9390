// SPDX-License-Identifier: MIT
// Row evaluation and saturation.
#include "tables.h"

#include <cmath>

namespace {

// x of row's column j: (j - 4090) * slope, one rounding (the column offset
// converts exactly).
double column_exponent(int row, int j)
{
    return static_cast<double>(j - center_column) * row_slopes[row];
}

// The first column j of row with column_exponent(row, j) >= limit, or 8192.
// Rounding to nearest is monotonic and the slope is positive, so x never
// decreases with j: the columns at or above the limit are one tail, and a
// binary search over the very x the evaluation uses finds where it starts.
int first_column_at_least(int row, double limit)
{
    int lo = 0, hi = table_columns; // the answer lies in [lo, hi]
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (column_exponent(row, mid) >= limit)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace

// Evaluates row (0 to 28) of the set with this scale: each column's
// normalised 2^x * scale into mantissas and exponents; returns the columns
// whose x lies in the pow window.
column_span evaluate_row(double scale, int row, table_row& mantissas, table_row& exponents)
{
    // Columns [begin, end) have x inside the pow window, -40 <= x <= 40;
    // only they call pow.  Below it u = 2^x * scale < 2^-42, which still
    // rounds to mantissa 0 after all 32 doublings; above it u > 2^36, past
    // the int32 range at every doubling count: both give exponent -32.
    const int begin = first_column_at_least(row, pow_window_low);
    const int end = first_column_at_least(row, std::nextafter(pow_window_high, INFINITY));
    for (int j = 0; j < begin; ++j) {
        mantissas[j] = 0;
        exponents[j] = -max_doublings;
    }
    for (int j = begin; j < end; ++j) {
        const mantissa_exponent me = normalize_entry(std::pow(2.0, column_exponent(row, j)) * scale);
        mantissas[j] = me.mantissa;
        exponents[j] = me.exponent;
    }
    for (int j = end; j < table_columns; ++j) {
        mantissas[j] = overflow_marker;
        exponents[j] = -max_doublings;
    }
    return {begin, end};
}

// Replaces every overflow marker in a row of mantissas by saturated_mantissa.
void saturate_mantissas(table_row& mantissas)
{
    // A value past the int32 range is stored as the nearest int32 there is.
    // (A select, not a branch: the compiler turns it into vector code.)
    for (std::int32_t& m : mantissas)
        m = m == overflow_marker ? saturated_mantissa : m;
}
