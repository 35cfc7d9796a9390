// SPDX-License-Identifier: MIT
// The sparse C include file of one table: for each computed row, its listed
// stretch (first and last listed column), then the values of the columns
// between them, one line per row:
//
//   <empty line>
//   const int init_tpb[] = {
//   4007,4189, 0x00000001,0x00000001,...,0x719EB2AE,
//   ...                                    (29 lines, rows 0 to 28)
//   };
//
// Every line ends in a single line feed on every platform.  The text is
// gathered and written in few large writes: at the latest by the closing.
#ifndef DSP_INIT_TABLES_SPARSE_INCLUDE_H
#define DSP_INIT_TABLES_SPARSE_INCLUDE_H

#include <cstdint>

#include "tables/tables.h"

// Which entries a row lists and how its values print.
enum class include_kind {
    mantissa, // entries > 0 are listed, printed "0x%08X,"
    exponent, // entries > -32 are listed, printed negated as "%i,"
};

// A row's listed stretch: the first and last column whose entry is listed,
// or first = 8191, last = 0 when none is.
struct stretch {
    int first;
    int last;
};

// The stretch of a row under kind's listing rule, from its columns
// [span.begin, span.end) only, whose entries are values[0], values[1], ...:
// the caller knows that no other column is listed.
stretch find_stretch(const std::int32_t* values, column_span span, include_kind kind);

// Number of array elements a row's line holds: the two bounds and the values.
int line_elements(stretch s);

// Begins the include file output with its opening
// "\nconst int <array_name>[] = {\n"; false (recorded) on failure.
bool write_include_opening(int output, const char* array_name);

// Appends the line of a row whose columns [span.begin, span.end) hold
// values[0], values[1], ...: "%4i,%4i, " with the stretch's bounds, each
// value from first to last (inside the span), then "\n"; false (recorded)
// on failure.
bool write_include_line(int output, const std::int32_t* values, column_span span, stretch s,
                        include_kind kind);

// Ends the file with the closing "};\n" and writes what is gathered; false
// (recorded) on failure.
bool write_include_closing(int output);

#endif
