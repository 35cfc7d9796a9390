// SPDX-License-Identifier: MIT
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "reference.h"
#include "tables/tables.h"
#include "whole_rows.h"

namespace {

// Independent of the program's constants: the decimal expansion of
// sqrt(2) / 20 to 40 digits, read by a correctly rounding strtod, is the
// first scale; the tempting expression lands one double too high.
TEST(Constants, ScalesAreTheNearestDoubles)
{
    const double sqrt2_over_20 = std::strtod("0.07071067811865475244008443621048490392848", nullptr);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(scale_tpb), std::bit_cast<std::uint64_t>(sqrt2_over_20));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(scale_tpmb), std::bit_cast<std::uint64_t>(std::strtod("0.2", nullptr)));
    volatile double tenth = 0.1, half = 0.5;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(tenth * std::sqrt(half)),
              std::bit_cast<std::uint64_t>(std::nextafter(sqrt2_over_20, 1.0)));
}

// Both sets, generated once for all tests of this suite.
table tpb, tpbp, tpmb, tpmbp;

class GeneratedTables : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        program_generate(scale_tpb, tpb, tpbp);
        program_generate(scale_tpmb, tpmb, tpmbp);
    }
};

TEST_F(GeneratedTables, CentreColumnIsTheScaleItself)
{
    for (int i = 0; i < computed_rows; ++i) {
        EXPECT_EQ(reference_power(i, center_column), 1.0);
        EXPECT_EQ(tpb[i][4090], 37073) << i;
        EXPECT_EQ(tpbp[i][4090], -19) << i;
        EXPECT_EQ(tpmb[i][4090], 52429) << i;
        EXPECT_EQ(tpmbp[i][4090], -18) << i;
    }
}

TEST_F(GeneratedTables, FirstColumnUnderflowsAndLastOverflows)
{
    for (const table* t : {&tpb, &tpmb})
        for (int i = 0; i < computed_rows; ++i) {
            EXPECT_EQ((*t)[i][0], 0);
            EXPECT_EQ((*t)[i][8191], overflow_marker);
        }
    for (const table* t : {&tpbp, &tpmbp})
        for (int i = 0; i < computed_rows; ++i) {
            EXPECT_EQ((*t)[i][0], -32);
            EXPECT_EQ((*t)[i][8191], -32);
        }
}

// Zeros, then one unbroken run of positive mantissas, then overflow markers;
// exponents stay within 0 to -32.
TEST_F(GeneratedTables, EachRowIsOneRunBetweenZerosAndOverflow)
{
    for (const table* t : {&tpb, &tpmb})
        for (int i = 0; i < computed_rows; ++i) {
            int j = 0;
            while ((*t)[i][j] == 0)
                ++j;
            const int first = j;
            while ((*t)[i][j] > 0)
                ++j;
            EXPECT_GT(j, first) << i;
            while (j < table_columns && (*t)[i][j] == overflow_marker)
                ++j;
            EXPECT_EQ(j, table_columns) << "row " << i;
        }
    for (const table* t : {&tpbp, &tpmbp})
        for (int i = 0; i < computed_rows; ++i)
            for (int j = 0; j < table_columns; ++j)
                ASSERT_TRUE((*t)[i][j] <= 0 && (*t)[i][j] >= -32);
}

// Beyond the pow window the program stores the known pair without calling
// pow: check that pair just past the window's own limits and far beyond
// them, for both scales.
TEST(PowWindow, KnownPairsBeyondTheLimits)
{
    for (double scale : {scale_tpb, scale_tpmb}) {
        for (double x : {std::nextafter(pow_window_low, -1e9), pow_window_low - 1, pow_window_low * 2.5,
                         -1074.5, -1100.0, -2500.0}) {
            const mantissa_exponent me = reference_normalize(std::pow(2.0, x) * scale);
            EXPECT_EQ(me.mantissa, 0) << x;
            EXPECT_EQ(me.exponent, -32) << x;
        }
        for (double x : {std::nextafter(pow_window_high, 1e9), pow_window_high + 1, pow_window_high * 2.5,
                         1023.5, 1100.0, 2500.0}) {
            const mantissa_exponent me = reference_normalize(std::pow(2.0, x) * scale);
            EXPECT_EQ(me.mantissa, overflow_marker) << x;
            EXPECT_EQ(me.exponent, -32) << x;
        }
    }
}

// Every row reaches past both ends of the window, so both known pairs are
// in use, and inside it pow is called: the window is neither empty nor all.
TEST(PowWindow, EveryRowReachesPastBothLimits)
{
    for (int i = 0; i < computed_rows; ++i) {
        EXPECT_LT(-center_column * row_slopes[i], pow_window_low) << i;
        EXPECT_GT((table_columns - 1 - center_column) * row_slopes[i], pow_window_high) << i;
    }
}

// Saturation replaces the overflow marker, and nothing else.
TEST(Saturation, OnlyTheOverflowMarkerBecomesTheLargestInt32)
{
    static table_row row;
    const std::int32_t values[] = {overflow_marker, overflow_marker + 1, -1, 0, 1, 32767, INT32_MAX};
    for (int c = 0; c < table_columns; ++c)
        row[c] = values[c % std::size(values)];
    saturate_mantissas(row);
    for (int c = 0; c < table_columns; ++c) {
        const std::int32_t v = values[c % std::size(values)];
        ASSERT_EQ(row[c], v == overflow_marker ? INT32_MAX : v) << c;
    }
}

// The program skips pow outside its window and normalises without the
// loop; every entry of both sets must equal the plain form.
TEST_F(GeneratedTables, EqualThePlainFormEntryByEntry)
{
    static table m, e;
    for (double scale : {scale_tpb, scale_tpmb}) {
        reference_generate(scale, m, e);
        const table& got_m = scale == scale_tpb ? tpb : tpmb;
        const table& got_e = scale == scale_tpb ? tpbp : tpmbp;
        for (int i = 0; i < computed_rows; ++i)
            for (int j = 0; j < table_columns; ++j) {
                ASSERT_EQ(got_m[i][j], m[i][j]) << "row " << i << " column " << j;
                ASSERT_EQ(got_e[i][j], e[i][j]) << "row " << i << " column " << j;
            }
    }
}

} // namespace

namespace {

// The window is where x = (j - 4090) * slope lies in [low, high], and
// it holds the plain form's entries there (pow, then the normaliser's
// loop); the plain form outside it gives what the window leaves to its
// sides: mantissa 0 below, the overflow marker above, exponent -32.  For
// every row of both sets; every window fits the room kept for it.
TEST(EvaluateWindow, EqualsThePlainFormAndLeavesOnlyTheKnownValuesOutside)
{
    static std::int32_t window_m[max_window_columns], window_e[max_window_columns];
    for (double scale : {scale_tpb, scale_tpmb})
        for (int row = 0; row < computed_rows; ++row) {
            const column_span window = evaluate_window(scale, row, window_m, window_e);
            ASSERT_LE(window.end - window.begin, max_window_columns) << row;
            for (int j = 0; j < table_columns; ++j) {
                const double x = static_cast<double>(j - center_column) * row_slopes[row];
                const bool inside = x >= pow_window_low && x <= pow_window_high;
                ASSERT_EQ(inside, j >= window.begin && j < window.end) << row << "," << j;
                const mantissa_exponent plain = reference_normalize(reference_power(row, j) * scale);
                if (inside) {
                    ASSERT_EQ(window_m[j - window.begin], plain.mantissa) << row << "," << j;
                    ASSERT_EQ(window_e[j - window.begin], plain.exponent) << row << "," << j;
                } else {
                    ASSERT_EQ(plain.mantissa, j < window.begin ? 0 : overflow_marker) << row << "," << j;
                    ASSERT_EQ(plain.exponent, -max_doublings) << row << "," << j;
                }
            }
        }
}

} // namespace
