// The raw table dump.
#include "dump.h"

#include <bit>

#include "output_files.h"

static_assert(sizeof(table) == table_bytes, "a table is 33 * 8192 int32 without padding");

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

// Writes the whole table as 33 * 8192 little-endian int32 to file_name.
bool write_table_dump(const char* file_name, const table& t)
{
    if (!begin_output(file_name))
        return false;
    if constexpr (std::endian::native == std::endian::little) {
        // The table in memory already is the dump image, byte for byte
        // (int32_t is two's complement by definition): one block write.
        write_output(t, table_bytes);
    } else {
        // Any other host: one row at a time through the byte encoding.
        static unsigned char row_bytes[table_columns * 4];
        for (int r = 0; r < table_rows; ++r) {
            store_little_endian(t[r], table_columns, row_bytes);
            if (!write_output(row_bytes, sizeof row_bytes))
                break;
        }
    }
    return end_output();
}
