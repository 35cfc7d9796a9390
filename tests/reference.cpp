// SPDX-License-Identifier: MIT
#include "reference.h"
#include "whole_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Rounds u to an int, then doubles u and lowers e until the rounded value reaches 32767 or e
// reaches -32. For u = 1.0, 15 doublings give m = 32768 and e = -15. For u = 0, m stays 0 and the
// pair ends as {0, -32}.
mantissa_exponent reference_normalize(double u)
{
    std::int32_t e = 0;
    std::int32_t m = truncate_to_int32(u + 0.5);
    while (m < 32767) {
        u = u + u;
        m = truncate_to_int32(u + 0.5);
        e = e - 1;
        if (e == -32)
            break;
    }
    return {m, e};
}

double reference_power(int i, int j)
{
    // The exponent is zero at the centre column, so the power there is 1 for every row.
    const double x = static_cast<double>(j - center_column) * row_slopes[i];
    return std::pow(2.0, x);
}

void reference_generate(double scale, table& mantissas, table& exponents)
{
    // Rows from computed_rows on are never written by the loop, so they stay zero.
    std::memset(mantissas, 0, sizeof(table));
    std::memset(exponents, 0, sizeof(table));
    for (int i = 0; i < computed_rows; ++i)
        for (int j = 0; j < table_columns; ++j) {
            const mantissa_exponent me = reference_normalize(reference_power(i, j) * scale);
            mantissas[i][j] = me.mantissa;
            exponents[i][j] = me.exponent;
        }
}

void program_generate(double scale, table& mantissas, table& exponents)
{
    std::memset(mantissas, 0, sizeof(table));
    std::memset(exponents, 0, sizeof(table));
    for (int i = 0; i < computed_rows; ++i)
        evaluate_row(scale, i, mantissas[i], exponents[i]);
}

std::string reference_include(const char* array_name, const table& t, include_kind kind)
{
    const bool mantissa = kind == include_kind::mantissa;
    char buf[64];
    std::snprintf(buf, sizeof buf, "\nconst int %s[] = {\n", array_name);
    std::string text = buf;
    for (int i = 0; i < computed_rows; ++i) {
        // A row that lists nothing keeps lo 8191 and hi 0, and prints "8191,   0, " with no
        // values, because the loop below does not run.
        int lo = 8191, hi = 0;
        for (int c = 0; c < table_columns; ++c) {
            const std::int32_t v = t[i][c];
            // A mantissa is listed when it is positive; an exponent is listed when it is above
            // -32, that is, when its shift is below 32.
            if (mantissa ? v > 0 : v > -32) {
                lo = std::min(lo, c);
                hi = std::max(hi, c);
            }
        }
        std::snprintf(buf, sizeof buf, "%4i,%4i, ", lo, hi);
        text += buf;
        for (int c = lo; c <= hi; ++c) {
            const std::int32_t v = t[i][c];
            if (mantissa)
                std::snprintf(buf, sizeof buf, "0x%08X,", v == INT32_MIN ? 0x7FFFFFFFu : static_cast<unsigned>(v));
            else
                std::snprintf(buf, sizeof buf, "%lli,", -static_cast<long long>(v));
            text += buf;
        }
        text += "\n";
    }
    return text + "};\n";
}

std::string reference_dump(const table& t, bool saturating)
{
    std::string bytes;
    bytes.reserve(sizeof(table));
    for (int i = 0; i < table_rows; ++i)
        for (int j = 0; j < table_columns; ++j) {
            std::int32_t v = t[i][j];
            if (saturating && v == INT32_MIN)
                v = INT32_MAX;
            const auto u = static_cast<std::uint32_t>(v);
            // Writes least significant byte first, so 0x01020304 becomes 04 03 02 01.
            for (int k = 0; k < 4; ++k)
                bytes += static_cast<char>((u >> (8 * k)) & 0xFF);
        }
    return bytes;
}
