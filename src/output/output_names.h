// SPDX-License-Identifier: MIT
// The files a run writes, named once: each table's include file and dump,
// table after table in the order of their final moves, then the
// declarations header --header adds, then the include files of the compact
// layout, which a run writes in place of the first four.  The usage text,
// the number of outputs a run holds (capacity.h) and the tests take them
// from here.
#ifndef DSP_INIT_TABLES_OUTPUT_NAMES_H
#define DSP_INIT_TABLES_OUTPUT_NAMES_H

// The four tables: two sets of a mantissa table and an exponent table.
constexpr int table_count = 4;

// How the include files hold the tables: each as one array of int (the
// specified files, the default), or as fixed-width arrays of <stdint.h>
// (int32_t mantissas, uint8_t shift counts and int16_t rows), about a
// third smaller, and usable where int has 16 bits.  The dumps and the
// header's name are the same in both.
enum class layout { int_arrays, compact };

// Every name a run may write, null after.
inline constexpr const char* output_names[3 * table_count + 2] = {
    "dsp_init_tpb0.inc",     "tpb0.dmp",  "dsp_init_tpbp0.inc",     "tpbp0.dmp",
    "dsp_init_tpmb0.inc",    "tpmb0.dmp", "dsp_init_tpmbp0.inc",    "tpmbp0.dmp",
    "dsp_init_tables.h",     "dsp_compact_tpb0.inc", "dsp_compact_tpbp0.inc", "dsp_compact_tpmb0.inc",
    "dsp_compact_tpmbp0.inc", nullptr,
};

// Table t's include file in layout l, and its dump.
constexpr const char* include_name(int t, layout l = layout::int_arrays)
{
    return l == layout::int_arrays ? output_names[2 * t] : output_names[2 * table_count + 1 + t];
}
constexpr const char* dump_name(int t) { return output_names[2 * t + 1]; }

// The declarations header.
inline constexpr const char* header_name = output_names[2 * table_count];

#endif
