// SPDX-License-Identifier: MIT
// The files a run writes, named once: each table's include file and dump,
// table after table in the order of their final moves, then the
// declarations header --header adds.  The usage text, the number of
// outputs a run holds (capacity.h) and the tests take them from here.
#ifndef DSP_INIT_TABLES_OUTPUT_NAMES_H
#define DSP_INIT_TABLES_OUTPUT_NAMES_H

// The four tables: two sets of a mantissa table and an exponent table.
constexpr int table_count = 4;

// Every name a run may write, null after.
inline constexpr const char* output_names[2 * table_count + 2] = {
    "dsp_init_tpb0.inc",  "tpb0.dmp",  "dsp_init_tpbp0.inc",  "tpbp0.dmp",
    "dsp_init_tpmb0.inc", "tpmb0.dmp", "dsp_init_tpmbp0.inc", "tpmbp0.dmp",
    "dsp_init_tables.h",  nullptr,
};

// Table t's include file and dump.
constexpr const char* include_name(int t) { return output_names[2 * t]; }
constexpr const char* dump_name(int t) { return output_names[2 * t + 1]; }

// The declarations header.
inline constexpr const char* header_name = output_names[2 * table_count];

#endif
