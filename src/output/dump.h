// SPDX-License-Identifier: MIT
// The raw table dump: the 33 rows of a table, row after row, each entry as
// the four bytes of its two's complement, least significant first, on every
// host.  No header, no trailer: 33 * 8192 * 4 = 1,081,344 bytes.
#ifndef DSP_INIT_TABLES_DUMP_H
#define DSP_INIT_TABLES_DUMP_H

#include <cstddef>
#include <cstdint>

#include "tables/tables.h"

// Stores n values at out as four bytes each, least significant byte first.
void store_little_endian(const std::int32_t* values, std::size_t n, unsigned char* out);

// One row of a dump in three runs of columns: every column of [0,
// span.begin) holds below, columns [span.begin, span.end) hold values[0],
// values[1], ..., and every column of [span.end, 8192) holds above.
struct dump_row {
    std::int32_t below;
    column_span span;
    const std::int32_t* values;
    std::int32_t above;
};

// Writes the whole dump of rows (8192 little-endian int32 each) to output:
// on a little-endian host in one system call where the system allows (up
// to 33 rows whose outside values are at most four distinct ones), else
// row by row; false (recorded) on failure.
bool write_dump(int output, const dump_row* rows, int count);

#endif
