// SPDX-License-Identifier: MIT
// The run, row by row.
#include "run.h"

#include "output/dump.h"
#include "output/sparse_include.h"
#include "output/outputs.h"
#include "tables/tables.h"

const char* const array_names[table_count] = {"init_tpb", "init_tpbp", "init_tpmb", "init_tpmbp"};

const char header_name[] = "dsp_init_tables.h";

const char* const output_names[] = {
    "dsp_init_tpb0.inc",  "tpb0.dmp",  "dsp_init_tpbp0.inc",  "tpbp0.dmp",
    "dsp_init_tpmb0.inc", "tpmb0.dmp", "dsp_init_tpmbp0.inc", "tpmbp0.dmp",
    header_name,          nullptr,
};

namespace {

// The scale of each table's set: tables 0 (mantissas) and 1 (exponents) are
// the first set, tables 2 and 3 the second.
const double set_scales[2] = {scale_tpb, scale_tpmb};

// The row being written of each set, its mantissas and its exponents, kept
// from one row to the next: a row differs from the one before only inside
// their pow windows.
table_row set_mantissas[2], set_exponents[2];

// Rows 29 to 32 of every table.
const table_row zero_row = {};

} // namespace

bool write_tables(declared_array arrays[table_count], bool dumps)
{
    int include[table_count], dump[table_count];
    for (int t = 0; t < table_count; ++t) {
        // Table t's include file and dump are output names 2t and 2t + 1.
        include[t] = begin_output(output_names[2 * t]);
        dump[t] = include[t] < 0 || !dumps ? -1 : begin_output(output_names[2 * t + 1]);
        if (include[t] < 0 || (dumps && dump[t] < 0) ||
            !write_include_opening(include[t], array_names[t]))
            return false;
        arrays[t].name = array_names[t];
        arrays[t].elements = 0;
    }
    // Appends row to table k's dump, when there are dumps.
    auto dump_row = [&](int k, const table_row& row) { return !dumps || write_dump_row(dump[k], row); };
    // The window of the row each set's buffers hold; at first, all columns.
    column_span held[2] = {{0, table_columns}, {0, table_columns}};
    // Rows 29 to 32 are the dumps' only.
    for (int r = 0; r < (dumps ? table_rows : computed_rows); ++r) {
        for (int set = 0; set < 2; ++set) {
            const int m = 2 * set, e = 2 * set + 1; // the set's two tables
            table_row& mantissas = set_mantissas[set];
            table_row& exponents = set_exponents[set];
            if (r >= computed_rows) { // never computed: zero
                if (!dump_row(m, zero_row) || !dump_row(e, zero_row))
                    return false;
                continue;
            }
            // Outside the pow window no entry is listed (mantissa 0 or
            // overflow, exponent -32): the stretches lie inside it.
            const column_span window =
                evaluate_row_over(set_scales[set], r, held[set], mantissas, exponents);
            held[set] = window;
            // The stretches are found on the values as evaluated, before the
            // mantissas saturate: an overflowed entry is never listed,
            // although it is stored as the positive 2147483647.
            const stretch sm = find_stretch(mantissas, include_kind::mantissa, window);
            const stretch se = find_stretch(exponents, include_kind::exponent, window);
            arrays[m].row_starts[r] = arrays[m].elements;
            arrays[e].row_starts[r] = arrays[e].elements;
            arrays[m].elements += line_elements(sm);
            arrays[e].elements += line_elements(se);
            saturate_mantissas(mantissas, window); // the rest is saturated already
            // Each include line and its dump row hold the same values.
            if (!write_include_line(include[m], mantissas, sm, include_kind::mantissa) ||
                !dump_row(m, mantissas) ||
                !write_include_line(include[e], exponents, se, include_kind::exponent) ||
                !dump_row(e, exponents))
                return false;
        }
    }
    // Every output is ended, so that a check names each file that differs.
    bool ok = true;
    for (int t = 0; t < table_count; ++t) {
        ok = write_include_closing(include[t]) && end_output(include[t]) && ok;
        ok = (!dumps || end_output(dump[t])) && ok;
    }
    return ok;
}
