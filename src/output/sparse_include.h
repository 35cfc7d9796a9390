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
// In the compact layout (output_names.h) the file opens with
// "#include <stdint.h>", its array is of int32_t (mantissas) or uint8_t
// (shift counts), a row's line holds its values only, and a second array
// follows, of each row's listed stretch, where its values start less its
// first column (so that column c's value is at that plus c), and 0:
//
//   #include <stdint.h>
//
//   const int32_t init_tpb_compact[] = {
//   0x00000001,0x00000001,...,0x719EB2AE,
//   ...                                    (29 lines, rows 0 to 28)
//   };
//   const int16_t init_tpb_compact_rows[29][4] = {
//   {4007,4189,-4007,0},
//   ...                                    ({first, last, start - first, 0}, rows 0 to 28)
//   };
//
// Every line ends in a single line feed on every platform.  The text is
// gathered and written in few large writes: at the latest by the closing.
#ifndef DSP_INIT_TABLES_SPARSE_INCLUDE_H
#define DSP_INIT_TABLES_SPARSE_INCLUDE_H

#include <cstdint>

#include "output_names.h"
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

// Number of values a row's line holds: those of its stretch's columns.
int listed_values(stretch s);

// Number of array elements a row's line holds in the int layout: the two
// bounds and the values.
int line_elements(stretch s);

// Number of elements of a table's array in layout l, given each row's
// stretch: every row's line, of values only in the compact layout.
int array_elements(const stretch rows[computed_rows], layout l);

// The C type of an array's elements: "int" in the int layout; in the
// compact layout "int32_t" for mantissas, "uint8_t" for shift counts.
const char* element_type(include_kind kind, layout l);

// Begins the include file output with its opening
// "\nconst int <array_name>[] = {\n", or in the compact layout
// "#include <stdint.h>\n\nconst int32_t <array_name>[] = {\n" (uint8_t for
// the exponent kind); false (recorded) on failure.
bool write_include_opening(int output, const char* array_name, include_kind kind, layout l);

// Appends the line of a row whose columns [span.begin, span.end) hold
// values[0], values[1], ...: "%4i,%4i, " with the stretch's bounds (not in
// the compact layout), each value from first to last (inside the span),
// then "\n"; false (recorded) on failure.
bool write_include_line(int output, const std::int32_t* values, column_span span, stretch s,
                        include_kind kind, layout l);

// Compact layout: ends the values' array and appends the rows' array
// "const int16_t <array_name>_rows[29][4]", each row's line
// "{first,last,offset,0},\n" with its stretch and the index of its first
// value less first, up to its closing; false (recorded) on failure.  The
// lines written were those of stretches, row by row.
bool write_compact_rows(int output, const char* array_name, const stretch stretches[computed_rows]);

// Ends the file with the closing "};\n" and writes what is gathered; false
// (recorded) on failure.
bool write_include_closing(int output);

#endif
