// SPDX-License-Identifier: MIT
// The raw table dump.
#include "dump.h"

#include <bit>

#include "outputs.h"

// Stores n values at out as four bytes each, least significant byte first.
void store_little_endian(const std::int32_t* values, std::size_t n, unsigned char* out)
{
    for (std::size_t k = 0; k < n; ++k) {
        // The conversion to unsigned is modulo 2^32: the two's complement bits.
        const auto v = static_cast<std::uint32_t>(values[k]);
        out[4 * k + 0] = static_cast<unsigned char>(v);
        out[4 * k + 1] = static_cast<unsigned char>(v >> 8);
        out[4 * k + 2] = static_cast<unsigned char>(v >> 16);
        out[4 * k + 3] = static_cast<unsigned char>(v >> 24);
    }
}

// Appends one row to the dump being written as output: 8192 little-endian
// int32; false (recorded) on failure.
bool write_dump_row(int output, const table_row& row)
{
    static_assert(sizeof(table_row) == table_columns * 4, "a row is 8192 int32 without padding");
    if constexpr (std::endian::native == std::endian::little) {
        // The row in memory already is its dump bytes (int32_t is two's
        // complement by definition): written as it is.
        return write_output(output, row, sizeof row);
    } else {
        static unsigned char bytes[sizeof(table_row)];
        store_little_endian(row, table_columns, bytes);
        return write_output(output, bytes, sizeof bytes);
    }
}
