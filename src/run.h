// SPDX-License-Identifier: MIT
// The run: both table sets, each evaluated one row at a time and then its
// four staged outputs written one after another, in the order of their
// final moves (output_names.h).
// No whole table is ever held: only each row's pow window (at most 342 of
// its 8192 columns), as every other column holds one of two known values.
#ifndef DSP_INIT_TABLES_RUN_H
#define DSP_INIT_TABLES_RUN_H

#include "output/declarations_header.h"
#include "output/output_names.h"

// Stages the eight files of a run, its include files in layout l, or
// without dumps the four include files only (compares them, when
// checking), and gives each array's name, type, number of elements and
// rows; false (recorded) if any output failed.
bool write_tables(declared_array arrays[table_count], layout l = layout::int_arrays, bool dumps = true);

// Says, as a finding, of each include file of a layout other than l that
// the output directory holds, that this run did not write it and left it
// as it was, or (check) that this check does not compare it.
void report_other_layouts(layout l, bool check);

#endif
