// The raw table dump: the whole table, row after row, each entry as four
// little-endian bytes of its two's complement, on every host.  No header,
// no trailer.
#ifndef DSP_INIT_TABLES_DUMP_H
#define DSP_INIT_TABLES_DUMP_H

#include <cstddef>
#include <cstdint>

#include "tables.h"

// Stores n values at out as four bytes each, least significant byte first.
void store_little_endian(const std::int32_t* values, std::size_t n, unsigned char* out);

// Writes the whole table as 33 * 8192 little-endian int32 to file_name.
bool write_table_dump(const char* file_name, const table& t);

#endif
