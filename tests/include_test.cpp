// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "output/sparse_include.h"
#include "output/outputs.h"
#include "reference.h"
#include "tables/tables.h"
#include "whole_rows.h"
#include "temp_dir.h"

namespace {

using SparseInclude = InTempDir;

constexpr column_span whole_row = {0, table_columns};

// Writes rows 0 to 28 of t as "t.inc" in layout l with array name "a",
// each line with the stretch found on it, and returns the file's text; t is
// unchanged.
std::string include_text(const table& t, include_kind kind, layout l = layout::int_arrays)
{
    const int output = begin_output("t.inc");
    EXPECT_GE(output, 0);
    EXPECT_TRUE(write_include_opening(output, "a", kind, l));
    stretch stretches[computed_rows];
    for (int r = 0; r < computed_rows; ++r) {
        stretches[r] = find_stretch(t[r], whole_row, kind);
        EXPECT_TRUE(write_include_line(output, t[r], whole_row, stretches[r], kind, l));
    }
    if (l == layout::compact) {
        EXPECT_TRUE(write_compact_rows(output, "a", stretches));
    }
    EXPECT_TRUE(write_include_closing(output));
    EXPECT_TRUE(end_output(output));
    EXPECT_TRUE(commit_outputs());
    return read_file("t.inc");
}

TEST_F(SparseInclude, LayoutByteForByte)
{
    static table t;
    t[0][3] = 1;
    t[0][4] = 0x719EB2AE;
    t[1][4000] = 7;
    std::string want = "\nconst int a[] = {\n"
                       "   3,   4, 0x00000001,0x719EB2AE,\n"
                       "4000,4000, 0x00000007,\n";
    for (int r = 2; r < computed_rows; ++r)
        want += "8191,   0, \n";
    want += "};\n";
    EXPECT_EQ(include_text(t, include_kind::mantissa), want);
}

// The compact layout: the values alone, a line per row (empty where none
// is listed), then each row's stretch and where its values start, less its
// first column.
TEST_F(SparseInclude, CompactLayoutByteForByte)
{
    static table t;
    for (auto& row : t)
        std::fill(std::begin(row), std::end(row), -32);
    t[0][3] = -31;
    t[0][4] = 0;
    t[2][8191] = -5;
    std::string want = "#include <stdint.h>\n\nconst uint8_t a[] = {\n31,0,\n\n5,\n";
    for (int r = 3; r < computed_rows; ++r)
        want += "\n";
    want += "};\nconst int16_t a_rows[29][4] = {\n{3,4,-3,0},\n{8191,0,-8189,0},\n{8191,8191,-8189,0},\n";
    for (int r = 3; r < computed_rows; ++r)
        want += "{8191,0,-8188,0},\n";
    want += "};\n";
    EXPECT_EQ(include_text(t, include_kind::exponent, layout::compact), want);
    // no mantissa is listed
    want = "#include <stdint.h>\n\nconst int32_t a[] = {\n" + std::string(computed_rows, '\n') +
           "};\nconst int16_t a_rows[29][4] = {\n";
    for (int r = 0; r < computed_rows; ++r)
        want += "{8191,0,-8191,0},\n";
    EXPECT_EQ(include_text(t, include_kind::mantissa, layout::compact), want + "};\n");
}

// Which entries each kind lists, on rows as evaluated (before saturation).
TEST(Stretch, ListingRules)
{
    struct {
        const char* what;
        include_kind kind;
        std::initializer_list<std::pair<int, std::int32_t>> entries; // on a row of `fill`
        std::int32_t fill;
        stretch want;
        int elements;
    } cases[] = {
        {"overflow after the run is not listed", include_kind::mantissa,
         {{10, 5}, {11, 6}, {12, overflow_marker}, {8191, overflow_marker}}, 0, {10, 11}, 4},
        {"overflow inside the run stays inside", include_kind::mantissa,
         {{20, 1}, {21, overflow_marker}, {22, 3}}, 0, {20, 22}, 5},
        {"nothing but overflow and zeros", include_kind::mantissa, {{0, overflow_marker}}, 0, {8191, 0}, 2},
        {"a saturated mantissa would be listed", include_kind::mantissa, {{7, INT32_MAX}}, 0, {7, 7}, 3},
        {"negative mantissas are not listed", include_kind::mantissa, {{5, -1}, {6, 2}}, 0, {6, 6}, 3},
        {"first and last column", include_kind::mantissa, {{0, 1}, {8191, 1}}, 0, {0, 8191}, 8194},
        {"exponents above the doubling limit", include_kind::exponent,
         {{998, -31}, {999, 0}, {1000, -32}, {1001, -5}}, -32, {998, 1001}, 6},
        {"an overflow marker is no exponent", include_kind::exponent, {{7, overflow_marker}}, -32, {8191, 0}, 2},
    };
    static table_row row;
    for (const auto& c : cases) {
        for (std::int32_t& v : row)
            v = c.fill;
        for (auto [column, value] : c.entries)
            row[column] = value;
        const stretch s = find_stretch(row, whole_row, c.kind);
        EXPECT_EQ(s.first, c.want.first) << c.what;
        EXPECT_EQ(s.last, c.want.last) << c.what;
        EXPECT_EQ(line_elements(s), c.elements) << c.what;
    }
}

// The run looks for each stretch inside the pow window only, given the
// window's values alone: on every evaluated row of both sets that gives
// the stretch of the whole row.
TEST(Stretch, ThePowWindowHoldsEveryListedColumn)
{
    static table_row mantissas, exponents;
    for (double scale : {scale_tpb, scale_tpmb})
        for (int r = 0; r < computed_rows; ++r) {
            const column_span window = evaluate_row(scale, r, mantissas, exponents);
            for (include_kind kind : {include_kind::mantissa, include_kind::exponent}) {
                const table_row& row = kind == include_kind::mantissa ? mantissas : exponents;
                const stretch inside = find_stretch(row + window.begin, window, kind);
                const stretch whole = find_stretch(row, whole_row, kind);
                EXPECT_EQ(inside.first, whole.first) << "row " << r;
                EXPECT_EQ(inside.last, whole.last) << "row " << r;
                EXPECT_LE(inside.first, inside.last) << "row " << r; // never empty
            }
        }
}

// The stretch is found before saturation; the line then holds the
// saturated value inside it.  A line is given as the values of a span of
// columns, here 18 to 23.
TEST_F(SparseInclude, OverflowInsideTheStretchPrintsSaturated)
{
    std::int32_t values[] = {0, 0, 1, overflow_marker, 3, overflow_marker};
    const column_span span = {18, 24};
    const stretch s = find_stretch(values, span, include_kind::mantissa);
    saturate_mantissas(values, 6);
    const int output = begin_output("t.inc");
    ASSERT_TRUE(write_include_opening(output, "a", include_kind::mantissa, layout::int_arrays));
    ASSERT_TRUE(write_include_line(output, values, span, s, include_kind::mantissa, layout::int_arrays));
    ASSERT_TRUE(write_include_closing(output));
    ASSERT_TRUE(end_output(output));
    ASSERT_TRUE(commit_outputs());
    EXPECT_EQ(read_file("t.inc"),
              "\nconst int a[] = {\n  20,  22, 0x00000001,0x7FFFFFFF,0x00000003,\n};\n");
}

// Hand formatting against printf, for every extreme a value can take; the
// writer leaves its input as it was.  (A mantissa line never holds the
// overflow marker: the plain form would print it saturated.)
TEST_F(SparseInclude, EqualsPrintfFormattingForAnyValueAndChangesNothing)
{
    static table t, copy;
    for (include_kind kind : {include_kind::mantissa, include_kind::exponent}) {
        const std::int32_t lowest = kind == include_kind::mantissa ? INT32_MIN + 1 : INT32_MIN;
        const std::int32_t extremes[] = {1, 9, 10, 15, 16, 255, 0x719EB2AE, INT32_MAX, lowest,
                                         -1, -9, -10, -31, -32, -33, 0, 100, -100, 999999999};
        for (int i = 0; i < computed_rows; ++i)
            for (int c = 0; c < table_columns; ++c)
                t[i][c] = c < 100 || c > 8000 ? -32 : extremes[(i + c) % std::size(extremes)];
        std::memcpy(copy, t, sizeof t);
        EXPECT_EQ(include_text(t, kind), reference_include("a", t, kind));
        EXPECT_EQ(std::memcmp(copy, t, sizeof t), 0);
    }
    // And 200,000 pseudo-random values of each kind, every bit pattern
    // equally likely (a linear congruential sequence, the same every run).
    std::uint64_t state = 1;
    for (include_kind kind : {include_kind::mantissa, include_kind::exponent}) {
        for (int i = 0; i < computed_rows; ++i)
            for (int c = 0; c < table_columns; ++c) {
                state = state * 6364136223846793005u + 1442695040888963407u;
                const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(state >> 32));
                t[i][c] = c < 100 || c > 7000 ? -32 : v == INT32_MIN ? INT32_MAX : v;
            }
        EXPECT_EQ(include_text(t, kind), reference_include("a", t, kind));
    }
}

} // namespace
