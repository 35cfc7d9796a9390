// SPDX-License-Identifier: MIT
#include <algorithm>
#include <bit>
#include <cstring>

#include "output/dump.h"
#include "output/outputs.h"
#include "reference.h"
#include "tables/tables.h"
#include "temp_dir.h"

namespace {

using DumpFormat = InTempDir;

// Written out byte by byte: wrong on a big-endian host if the encoding
// followed the host's order.
TEST(LittleEndianBytes, LeastSignificantByteFirstOnEveryHost)
{
    const std::int32_t values[] = {0x01020304, -19, INT32_MAX, overflow_marker, 0};
    const unsigned char expected[] = {0x04, 0x03, 0x02, 0x01, 0xED, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00};
    unsigned char out[sizeof expected];
    store_little_endian(values, 5, out);
    EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);
}

// A little-endian host writes each row straight from memory: that image is
// the byte encoding of every entry of the real tables.
TEST(LittleEndianBytes, MemoryImageOfLittleEndianHostIsTheEncoding)
{
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "this host encodes every dump row byte by byte";
    static table mantissas, exponents;
    program_generate(scale_tpb, mantissas, exponents);
    static unsigned char encoded[sizeof(table)];
    for (const table* t : {&mantissas, &exponents}) {
        store_little_endian(&(*t)[0][0], table_rows * table_columns, encoded);
        EXPECT_EQ(std::memcmp(encoded, *t, sizeof(table)), 0);
    }
}

// The file, as the dump writer writes it on this host, against explicit
// bytes: rows given as their window and the value on either side, with a
// window of a different place and width in each row (empty in some).  With
// few distinct values outside the windows it is written at once from
// repeated blocks (on a little-endian host); with many, row by row.
TEST_F(DumpFormat, LittleEndianRowMajorImageWithZeroTail)
{
    static table window_values, full;
    window_values[0][0] = -19;
    window_values[0][1] = 0x01020304;
    window_values[3][4090] = INT32_MAX;
    window_values[28][8191] = overflow_marker;
    for (const bool few : {true, false}) {
        dump_row rows[table_rows];
        for (int r = 0; r < table_rows; ++r) {
            const int begin = r == 0 ? 0 : (r * 997) % table_columns;
            const int end = r == 0 || r == 3 || r == 28 ? table_columns
                                                        : std::min(table_columns, begin + (r % 5) * 1000);
            const std::int32_t below = r >= computed_rows ? 0 : few ? -32 : r;
            const std::int32_t above = r >= computed_rows ? 0 : few ? INT32_MAX : -r;
            rows[r] = {below, {begin, end}, window_values[r] + begin, above};
            // The rows never computed, as a run gives them: no window, no values.
            if (r >= computed_rows)
                rows[r] = {0, {table_columns, table_columns}, nullptr, 0};
            for (int c = 0; c < table_columns; ++c)
                full[r][c] = c < begin ? below : c < end ? window_values[r][c] : above;
        }
        const int output = begin_output("x0.dmp");
        ASSERT_GE(output, 0);
        ASSERT_TRUE(write_dump(output, rows, table_rows));
        ASSERT_TRUE(end_output(output));
        ASSERT_TRUE(commit_outputs());

        const std::string bytes = read_file("x0.dmp");
        ASSERT_EQ(bytes.size(), 1081344u);
        // The entry of row r, column c is at byte offset (r * 8192 + c) * 4.
        auto at = [&](int r, int c) { return bytes.substr((r * 8192 + c) * 4, 4); };
        EXPECT_EQ(at(0, 0), "\xED\xFF\xFF\xFF");
        EXPECT_EQ(at(0, 1), "\x04\x03\x02\x01");
        EXPECT_EQ(at(3, 4090), "\xFF\xFF\xFF\x7F");
        EXPECT_EQ(at(28, 8191), std::string("\0\0\0\x80", 4));
        EXPECT_EQ(bytes.find_first_not_of('\0', 29 * 8192 * 4), std::string::npos);
        EXPECT_EQ(bytes, reference_dump(full, false)) << (few ? "few" : "many");
        EXPECT_EQ(count_entries("."), 1); // no temporary left
    }
}

} // namespace
