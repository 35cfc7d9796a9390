// SPDX-License-Identifier: MIT
// dsp_init_tables: precomputed power-of-two tables for a DSP program.
//
// Every entry of row i, column j is 2^((j - 4090) * row_slopes[i]) times a
// scale, split into a mantissa M and an exponent E with value ~ M * 2^E.
// Two scales give two table sets; each set is one mantissa table and one
// exponent table of 33 rows by 8192 columns.  Each entry depends on its own
// row and column only, so the tables are evaluated one row at a time.  All
// parameters are compiled in.  This part does arithmetic only, no I/O.
#ifndef DSP_INIT_TABLES_TABLES_H
#define DSP_INIT_TABLES_TABLES_H

#include <bit>
#include <cfloat>
#include <cstdint>

// All arithmetic is IEEE double with round-to-nearest and no wider
// intermediate precision: every operation below rounds exactly once.
static_assert(FLT_EVAL_METHOD == 0, "double expressions must be evaluated in double precision");
static_assert(DBL_MANT_DIG == 53, "double must be IEEE binary64");

constexpr int table_rows = 33;     // rows 29 to 32 are never computed and stay zero
constexpr int computed_rows = 29;
constexpr int table_columns = 8192;
constexpr int center_column = 4090; // the power of two is exactly 1 here

// The first scale is the double nearest to sqrt(2) / 20.  Writing it as
// 0.1 * sqrt(0.5) would round to the next double up, so its bits are given.
constexpr double scale_tpb = std::bit_cast<double>(std::uint64_t{0x3FB21A1851FF630A});
constexpr double scale_tpmb = 0.2;

// Base-2 logarithm of the ratio between neighbouring columns, per row.
constexpr double row_slopes[computed_rows] = {
    0.35, 0.31, 0.26, 0.24,  0.22,  0.2,  0.2,  0.2,  0.2,  0.2,
    0.22, 0.24, 0.26, 0.28,  0.3,   0.2,  0.21, 0.22, 0.235, 0.248,
    0.26, 0.28, 0.31, 0.35,  0.35,  0.39, 0.44, 0.5,  0.58,
};

// A mantissa and exponent with value ~ mantissa * 2^exponent, 0 >= exponent >= -32.
struct mantissa_exponent {
    std::int32_t mantissa;
    std::int32_t exponent;
};

// What a double converts to when it does not fit in a signed 32-bit integer.
constexpr std::int32_t overflow_marker = INT32_MIN;

// What an overflowed mantissa is stored as: the largest int32.
constexpr std::int32_t saturated_mantissa = INT32_MAX;

// Largest number of doublings the normaliser applies.
constexpr int max_doublings = 32;

// The exponents x for which pow is called.  For x < -32, u = 2^x * scale <
// 2^-32 * 0.2, and after 32 doublings u * 2^32 + 0.5 < 0.7 rounds down to
// mantissa 0.  For x > 36, u > 2^36 * 0.0707 > 2.2 * 2^31, past the int32
// range at every doubling count.  Both hold with a margin of more than a
// binade (u is 2.5 times too small to round up, 2.2 times too large to
// fit) for any pow accurate to a few units in the last place, whose error
// is some 10^-16 of u.
constexpr double pow_window_low = -32.0;
constexpr double pow_window_high = 36.0;

// The smallest row slope.
constexpr double smallest_slope()
{
    double smallest = row_slopes[0];
    for (double s : row_slopes)
        smallest = s < smallest ? s : smallest;
    return smallest;
}

// Most columns a row's pow window can hold: x runs over at most
// (high - low) / slope + 1 column steps.
constexpr int max_window_columns =
    static_cast<int>((pow_window_high - pow_window_low) / smallest_slope()) + 2;

// Truncates d toward zero; NaN and values outside int32 give overflow_marker.
std::int32_t truncate_to_int32(double d);

// Splits u into a mantissa of at least 15 significant bits where 32 doublings allow.
mantissa_exponent normalize_entry(double u);

// Columns [begin, end) of a row.
struct column_span {
    int begin;
    int end;
};

// Replaces every overflow marker among n mantissas by saturated_mantissa.
void saturate_mantissas(std::int32_t* mantissas, int n);

// Evaluates the columns of row (0 to 28) whose x = (j - 4090) * slope lies
// in the pow window, for the set with this scale: each column's normalised
// 2^x * scale, column span.begin + k into mantissas[k] and exponents[k], for
// the span returned (at most max_window_columns).  Every column below the
// span holds mantissa 0, every column above it the overflow marker, both
// with exponent -32: those need no evaluation.
column_span evaluate_window(double scale, int row, std::int32_t* mantissas, std::int32_t* exponents);

#endif
