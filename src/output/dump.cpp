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

namespace {

// The three runs of a row, as (first value, number of values).
struct run {
    const std::int32_t* values;
    int n;
};

void runs_of(const dump_row& row, run runs[3])
{
    runs[0] = {row.below, row.span.begin};
    runs[1] = {row.values, row.span.end - row.span.begin};
    runs[2] = {row.above, table_columns - row.span.end};
}

} // namespace

// Writes the whole dump of rows to output.
bool write_dump(int output, const dump_row* rows, int count)
{
    if constexpr (std::endian::native == std::endian::little) {
        // The values in memory already are their dump bytes (int32_t is
        // two's complement by definition): every run is written as it is,
        // the whole dump in one call.
        static byte_piece pieces[3 * table_rows];
        if (count > table_rows)
            return false;
        int n = 0;
        for (int r = 0; r < count; ++r) {
            run runs[3];
            runs_of(rows[r], runs);
            for (const run& part : runs)
                if (part.n > 0)
                    pieces[n++] = {part.values, 4 * static_cast<std::size_t>(part.n)};
        }
        return write_output_pieces(output, pieces, n);
    } else {
        // Row by row, each value stored byte by byte.
        static unsigned char bytes[4 * table_columns];
        for (int r = 0; r < count; ++r) {
            run runs[3];
            runs_of(rows[r], runs);
            unsigned char* out = bytes;
            for (const run& part : runs) {
                store_little_endian(part.values, static_cast<std::size_t>(part.n), out);
                out += 4 * part.n;
            }
            if (!write_output(output, bytes, sizeof bytes))
                return false;
        }
        return true;
    }
}
