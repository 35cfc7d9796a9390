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

// Appends one row to the dump being written as output: 8192 little-endian
// int32; false (recorded) on failure.
bool write_dump_row(int output, const table_row& row);

#endif
