// SPDX-License-Identifier: MIT
// Window evaluation and saturation.
#include "tables.h"

#include <bit>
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

// The powers 2^x of the pow window's columns of one slope, once computed.
struct window_powers {
    int begin;
    int end;
    const double* powers; // null until computed
};

// One per row; rows of the same slope share the first one's.
window_powers row_windows[computed_rows];

// Where the powers are kept, one slope's after another: as few pages as
// they need.
double power_pool[computed_rows * max_window_columns];
int power_pool_used = 0;

// The row whose slope, bit for bit, row has first: the one whose powers
// row uses.
int first_row_of_slope(int row)
{
    const auto bits = std::bit_cast<std::uint64_t>(row_slopes[row]);
    int first = 0;
    while (std::bit_cast<std::uint64_t>(row_slopes[first]) != bits)
        ++first;
    return first;
}

// The pow window of row and its powers, computed on first use.  A power is
// a function of x alone, and x = (j - 4090) * slope of the row's slope and
// the column alone: rows of equal slope, and both table sets (whose scale
// multiplies afterwards), use the very same doubles.  Each pow is computed
// once instead of up to ten times.
const window_powers& powers_of_row(int row)
{
    window_powers& w = row_windows[first_row_of_slope(row)];
    if (!w.powers) {
        // Columns [begin, end) have x inside the pow window, low <= x <= high.
        w.begin = first_column_at_least(row, pow_window_low);
        w.end = first_column_at_least(row, std::nextafter(pow_window_high, INFINITY));
        double* powers = power_pool + power_pool_used;
        for (int j = w.begin; j < w.end; ++j)
            powers[j - w.begin] = std::pow(2.0, column_exponent(row, j));
        power_pool_used += w.end - w.begin;
        w.powers = powers;
    }
    return w;
}

} // namespace

column_span evaluate_window(double scale, int row, std::int32_t* mantissas, std::int32_t* exponents)
{
    const window_powers& w = powers_of_row(row);
    for (int j = w.begin; j < w.end; ++j) {
        const mantissa_exponent me = normalize_entry(w.powers[j - w.begin] * scale);
        mantissas[j - w.begin] = me.mantissa;
        exponents[j - w.begin] = me.exponent;
    }
    return {w.begin, w.end};
}

void saturate_mantissas(std::int32_t* mantissas, int n)
{
    // A value past the int32 range is stored as the nearest int32 there is.
    // (A select, not a branch: the compiler turns it into vector code.)
    for (int k = 0; k < n; ++k)
        mantissas[k] = mantissas[k] == overflow_marker ? saturated_mantissa : mantissas[k];
}
