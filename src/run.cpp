// SPDX-License-Identifier: MIT
// The run: a set's windows of every row first, then each of its files whole.
#include "run.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "output/dump.h"
#include "output/sparse_include.h"
#include "output/outputs.h"
#include "tables/tables.h"

namespace {

// The scale of each table's set: tables 0 (mantissas) and 1 (exponents) are
// the first set, tables 2 and 3 the second.
const double set_scales[2] = {scale_tpb, scale_tpmb};

// Every row of the two tables of the set being written, as evaluated: its
// window's values, in one pool per table, row after row.  Table t of the
// run is tables[t % 2] while its set is written.
struct evaluated_table {
    column_span windows[computed_rows];
    int starts[computed_rows]; // where each row's values begin in the pool
    std::int32_t pool[computed_rows * max_window_columns];
};
evaluated_table tables[2];

// Table t's kind: each set's mantissas first, then its exponents.
include_kind kind_of(int t) { return t % 2 == 0 ? include_kind::mantissa : include_kind::exponent; }

// Evaluates every row of set into tables, and gives its two arrays' rows
// and number of elements in layout l.
void evaluate_set(int set, layout l, declared_array arrays[table_count])
{
    const int m = 2 * set, e = 2 * set + 1; // the set's two tables
    int start = 0;
    for (int r = 0; r < computed_rows; ++r) {
        std::int32_t* mantissas = tables[0].pool + start;
        std::int32_t* exponents = tables[1].pool + start;
        const column_span window = evaluate_window(set_scales[set], r, mantissas, exponents);
        const int n = window.end - window.begin;
        // The stretches are found on the values as evaluated, before
        // the mantissas saturate: an overflowed entry is never listed,
        // although it is stored as the positive 2147483647.  Outside
        // the window none is listed (mantissa 0 or overflow, exponent
        // -32).
        for (int t : {m, e}) {
            evaluated_table& table = tables[t % 2];
            table.windows[r] = window;
            table.starts[r] = start;
            arrays[t].rows[r] = find_stretch(table.pool + start, window, kind_of(t));
        }
        saturate_mantissas(mantissas, n);
        start += n;
    }
    for (int t : {m, e})
        arrays[t].elements = array_elements(arrays[t].rows, l);
}

// Writes table t's include file in layout l, whose rows list stretches.
bool write_include(int output, int t, layout l, const stretch stretches[computed_rows])
{
    const evaluated_table& table = tables[t % 2];
    const include_kind kind = kind_of(t);
    const char* name = described(l).arrays[t];
    bool ok = write_include_opening(output, name, kind, l);
    for (int r = 0; ok && r < computed_rows; ++r)
        ok = write_include_line(output, table.pool + table.starts[r], table.windows[r], stretches[r], kind, l);
    if (ok && l == layout::compact)
        ok = write_compact_rows(output, name, stretches);
    return ok && write_include_closing(output);
}

// Writes table t's dump: each computed row from its window and the values
// around it, then the zero rows.
bool write_table_dump(int output, int t)
{
    const evaluated_table& table = tables[t % 2];
    const bool mantissas = t % 2 == 0;
    dump_row rows[table_rows];
    for (int r = 0; r < table_rows; ++r) {
        if (r >= computed_rows) {
            rows[r] = {0, {table_columns, table_columns}, nullptr, 0};
            continue;
        }
        const column_span w = table.windows[r];
        // Outside the window: mantissa 0 below, saturated above; exponent
        // -32 on either side.
        rows[r] = {mantissas ? 0 : -max_doublings, w, table.pool + table.starts[r],
                   mantissas ? saturated_mantissa : -max_doublings};
    }
    return write_dump(output, rows, table_rows);
}

} // namespace

bool write_tables(declared_array arrays[table_count], layout l, bool dumps)
{
    for (int t = 0; t < table_count; ++t) {
        arrays[t].name = described(l).arrays[t];
        arrays[t].type = described(l).element_types[t];
    }
    // A write that fails ends the run.
    for (int t = 0; t < table_count; ++t) {
        if (t % 2 == 0)
            evaluate_set(t / 2, l, arrays);
        const int include = begin_output(include_name(t, l));
        if (include < 0 || !write_include(include, t, l, arrays[t].rows) || !end_output(include))
            return false;
        if (!dumps)
            continue;
        const int dump = begin_output(dump_name(t));
        if (dump < 0 || !write_table_dump(dump, t) || !end_output(dump))
            return false;
    }
    return true;
}

void report_other_layouts(layout l, bool check)
{
    for (const layout_description& other : layouts) {
        if (&other == &described(l))
            continue;
        const char* names[table_count + 1] = {};
        for (int t = 0; t < table_count; ++t)
            names[t] = other.include_files[t];
        char what[128];
        if (check)
            std::snprintf(what, sizeof what, "is of the %s layout, which this check does not compare (--layout=%s does)",
                          other.option, other.option);
        else
            std::snprintf(what, sizeof what, "is of the %s layout, which this run did not write: left as it was",
                          other.option);
        report_present(names, what);
    }
}
