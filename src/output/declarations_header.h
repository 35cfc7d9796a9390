// SPDX-License-Identifier: MIT
// The C header that declares the arrays of the include files.
#ifndef DSP_INIT_TABLES_DECLARATIONS_HEADER_H
#define DSP_INIT_TABLES_DECLARATIONS_HEADER_H

#include "output_names.h"
#include "sparse_include.h"
#include "tables/tables.h"

// One array an include file defines.
struct declared_array {
    const char* name; // "init_tpb"
    const char* type; // of its elements: "int", or "int32_t" or "uint8_t" (compact layout)
    int elements;
    stretch rows[computed_rows]; // each row's listed stretch, which its line holds
};

// Writes file_name as an output of the run (outputs.h): an include guard, the
// version of the generator (DSP_INIT_TABLES_GENERATOR_VERSION), a
// compile-time refusal of an int that is not 32 bits, a count constant per
// array ("INIT_TPB_COUNT"), the tables' shape (rows, columns, centre
// column), the start of each row's line in each array (the lines of the
// int layout: its stretch's bounds, then its values), and an extern
// declaration of each, with the user's DSP_INIT_TABLES_ATTRIBUTES (empty by
// default).  In the compact layout, DSP_INIT_TABLES_COMPACT and
// <stdint.h> in place of the refusal, and an extern declaration of each
// array's rows ("init_tpb_compact_rows", which the include files define)
// in place of the row starts.  False on failure: a failed write is
// recorded, and the output ends incomplete, which the run must not commit;
// arrays the header cannot describe (over 65,535 elements, past what its
// unsigned short row starts index) are reported on stderr before the
// output is begun.
bool write_declarations_header(const char* file_name, const declared_array* arrays, int n,
                               layout l = layout::int_arrays);

#endif
