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
// Every line ends in a single line feed on every platform.
#ifndef DSP_INIT_TABLES_SPARSE_INCLUDE_H
#define DSP_INIT_TABLES_SPARSE_INCLUDE_H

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

// The stretch of row under kind's listing rule, looking at columns
// [span.begin, span.end) only: the caller knows that no other column is
// listed.  Reads the row only.
stretch find_stretch(const table_row& row, include_kind kind,
                     column_span span = {0, table_columns});

// Number of array elements a row's line holds: the two bounds and the values.
int line_elements(stretch s);

// Writes the opening "\nconst int <array_name>[] = {\n"; false (recorded) on failure.
bool write_include_opening(int output, const char* array_name);

// Writes the line of row: "%4i,%4i, " with the stretch's bounds, each value
// from first to last, then "\n"; false (recorded) on failure.
bool write_include_line(int output, const table_row& row, stretch s, include_kind kind);

// Writes the closing "};\n"; false (recorded) on failure.
bool write_include_closing(int output);

#endif
