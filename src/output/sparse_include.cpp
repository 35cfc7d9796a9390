// SPDX-License-Identifier: MIT
// The sparse include file.
#include "sparse_include.h"

#include <cstdint>
#include <cstdio>

#include "outputs.h"

namespace {

// Longest line: the bounds "%4i,%4i, " (at most 11 characters), then 8192
// values of at most 12 characters ("0x80000000," or "-2147483647,").
constexpr int bounds_chars = 11;
constexpr int value_chars = 12;
char line[bounds_chars + table_columns * value_chars + 2];

// Appends "0x%08X,": the entry's 32 bits as eight upper-case hex digits.
char* put_hex(char* out, std::uint32_t v)
{
    *out++ = '0';
    *out++ = 'x';
    for (int shift = 28; shift >= 0; shift -= 4)
        *out++ = "0123456789ABCDEF"[(v >> shift) & 0xF];
    *out++ = ',';
    return out;
}

// Appends "%i,": v in decimal, no padding, a minus sign when negative.
char* put_decimal(char* out, long long v)
{
    // Modulo 2^64, the negation is exact for every v, the smallest included.
    const auto bits = static_cast<unsigned long long>(v);
    unsigned long long magnitude = v < 0 ? 0ull - bits : bits;
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0)
        *out++ = '-';
    while (n > 0)
        *out++ = digits[--n];
    *out++ = ',';
    return out;
}

} // namespace

// The stretch of row under kind's listing rule, looking at columns
// [span.begin, span.end) only; reads the row only.
stretch find_stretch(const table_row& row, include_kind kind, column_span span)
{
    // A mantissa is listed when positive, an exponent when above -32 (the
    // doubling limit).  An overflow marker (INT32_MIN) is neither.
    const std::int32_t threshold = kind == include_kind::mantissa ? 0 : -max_doublings;
    // The first listed column from the left, the last from the right.
    int first = span.begin;
    while (first < span.end && row[first] <= threshold)
        ++first;
    if (first == span.end) // none is listed
        return {table_columns - 1, 0};
    int last = span.end - 1;
    while (row[last] <= threshold)
        --last;
    return {first, last};
}

// Number of array elements a row's line holds: the two bounds and the values.
int line_elements(stretch s)
{
    return 2 + (s.first <= s.last ? s.last - s.first + 1 : 0);
}

// Writes the opening "\nconst int <array_name>[] = {\n".
bool write_include_opening(int output, const char* array_name)
{
    const int n = std::snprintf(line, sizeof line, "\nconst int %s[] = {\n", array_name);
    return n > 0 && static_cast<std::size_t>(n) < sizeof line &&
           write_output(output, line, static_cast<std::size_t>(n));
}

// Writes the line of row: "%4i,%4i, " with the stretch's bounds, each value
// from first to last, then "\n".  The values are formatted by hand: printf
// would cost more than the whole table evaluation.
bool write_include_line(int output, const table_row& row, stretch s, include_kind kind)
{
    char* out = line + std::snprintf(line, sizeof line, "%4i,%4i, ", s.first, s.last);
    for (int c = s.first; c <= s.last; ++c) {
        if (kind == include_kind::mantissa)
            out = put_hex(out, static_cast<std::uint32_t>(row[c]));
        else // the shift count; widened so that any int32 negates
            out = put_decimal(out, -static_cast<long long>(row[c]));
    }
    *out++ = '\n';
    return write_output(output, line, static_cast<std::size_t>(out - line));
}

// Writes the closing "};\n".
bool write_include_closing(int output)
{
    return write_output(output, "};\n", 3);
}
