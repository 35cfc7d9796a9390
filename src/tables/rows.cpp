// Row evaluation and saturation.
#include "tables.h"

#include <cmath>

// Evaluates row (0 to 28) of the set with this scale: each column's
// normalised 2^x * scale into mantissas and exponents.
void evaluate_row(double scale, int row, table_row& mantissas, table_row& exponents)
{
    for (int j = 0; j < table_columns; ++j) {
        // x = (j - 4090) * slope, one rounding: the column offset converts exactly.
        const double x = static_cast<double>(j - center_column) * row_slopes[row];
        // Outside the pow window the pair is known (see pow_window_low): mantissa
        // 0, or overflow, after all 32 doublings.
        mantissa_exponent me;
        if (x < pow_window_low)
            me = {0, -max_doublings};
        else if (x > pow_window_high)
            me = {overflow_marker, -max_doublings};
        else
            me = normalize_entry(std::pow(2.0, x) * scale);
        mantissas[j] = me.mantissa;
        exponents[j] = me.exponent;
    }
}

// Replaces every overflow marker in a row of mantissas by saturated_mantissa.
void saturate_mantissas(table_row& mantissas)
{
    // A value past the int32 range is stored as the nearest int32 there is.
    for (std::int32_t& m : mantissas)
        if (m == overflow_marker)
            m = saturated_mantissa;
}
