// SPDX-License-Identifier: MIT
// The raw table dump.
#include "dump.h"

#include <bit>
#include <cstring>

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

// Blocks of one repeated value, from which the runs of equal columns are
// written: a few 4 KiB blocks instead of whole rows in memory.
constexpr int block_values = 1024;
constexpr int max_blocks = 4;
std::int32_t blocks[max_blocks][block_values];
std::int32_t block_value[max_blocks];
int blocks_made = 0;

// A block of copies of v, made on first use; null when every block holds
// another value already.
const std::int32_t* block_of(std::int32_t v)
{
    for (int b = 0; b < blocks_made; ++b)
        if (block_value[b] == v)
            return blocks[b];
    if (blocks_made == max_blocks)
        return nullptr;
    for (std::int32_t& b : blocks[blocks_made])
        b = v;
    block_value[blocks_made] = v;
    return blocks[blocks_made++];
}

// Most pieces a dump takes: per row, its window and up to 8 blocks on
// either side.
constexpr int max_pieces = table_rows * (2 * (table_columns / block_values) + 1);
byte_piece pieces[max_pieces];

// Appends the pieces of n copies of v to pieces[*count...]; false if no
// block can hold v.
bool add_repeated(std::int32_t v, int n, int* count)
{
    const std::int32_t* block = n > 0 ? block_of(v) : nullptr;
    if (n > 0 && !block)
        return false;
    for (; n > 0; n -= block_values) {
        const int part = n < block_values ? n : block_values;
        pieces[(*count)++] = {block, 4 * static_cast<std::size_t>(part)};
    }
    return true;
}

// The pieces of the rows, each value as it is in memory: false if their
// outside values are too many for the blocks.
bool make_pieces(const dump_row* rows, int count, int* n)
{
    blocks_made = 0;
    *n = 0;
    for (int r = 0; r < count; ++r) {
        const dump_row& row = rows[r];
        if (!add_repeated(row.below, row.span.begin, n))
            return false;
        if (row.span.end > row.span.begin)
            pieces[(*n)++] = {row.values, 4 * static_cast<std::size_t>(row.span.end - row.span.begin)};
        if (!add_repeated(row.above, table_columns - row.span.end, n))
            return false;
    }
    return true;
}

// Writes the rows one by one, each value stored byte by byte: on any host.
bool write_rows(int output, const dump_row* rows, int count)
{
    static std::int32_t values[table_columns];
    static unsigned char bytes[4 * table_columns];
    for (int r = 0; r < count; ++r) {
        const dump_row& row = rows[r];
        for (int c = 0; c < row.span.begin; ++c)
            values[c] = row.below;
        if (row.span.end > row.span.begin) // a row with no window may have no values
            std::memcpy(values + row.span.begin, row.values,
                        static_cast<std::size_t>(row.span.end - row.span.begin) * sizeof values[0]);
        for (int c = row.span.end; c < table_columns; ++c)
            values[c] = row.above;
        store_little_endian(values, table_columns, bytes);
        if (!write_output(output, bytes, sizeof bytes))
            return false;
    }
    return true;
}

} // namespace

// Writes the whole dump of rows to output.
bool write_dump(int output, const dump_row* rows, int count)
{
    // On a little-endian host the values in memory already are their dump
    // bytes (int32_t is two's complement by definition): the whole dump is
    // written in one call, from the windows and a few blocks.
    int n = 0;
    if (std::endian::native == std::endian::little && count <= table_rows &&
        make_pieces(rows, count, &n))
        return write_output_pieces(output, pieces, n);
    return write_rows(output, rows, count);
}
