/* SPDX-License-Identifier: MIT */
/* How a DSP program reads the tables: the shipped reader gives, for a table
 * set, a row and a column, the entry's case and its mantissa and shift,
 * straight from the sparse arrays, with no index in RAM. */
#include <math.h>
#include <stdio.h>

#include "dsp_init_tables.h"        /* the arrays, their shape, where rows start */
#include "dsp_init_tables_reader.h" /* dsp_read_entry() */

#include "dsp_init_tpb0.inc"  /* init_tpb: mantissas */
#include "dsp_init_tpbp0.inc" /* init_tpbp: shift counts */

static const dsp_table_set tpb = DSP_TABLE_SET_TPB;

/* The value of an entry as a double; an overflowed one saturates. */
static double value_of(int row, int column)
{
    dsp_entry e;
    switch (dsp_read_entry(&tpb, row, column, &e)) {
    case DSP_ENTRY_ZERO:
        return 0.0;
    case DSP_ENTRY_OVERFLOW:
        return HUGE_VAL; /* or refuse the input */
    case DSP_ENTRY_OUT_OF_RANGE:
        return -1.0; /* no such entry: a fault of the caller's */
    default: /* listed, or listed with the implied shift of 32 */
        return ldexp(e.mantissa, -e.shift);
    }
}

int main(void)
{
    int r, failures = 0;
    dsp_entry e;
    /* The centre column is 2^0 times the scale sqrt(2)/20 in every row. */
    for (r = 0; r < DSP_INIT_TABLES_ROWS; ++r)
        if (dsp_read_entry(&tpb, r, DSP_INIT_TABLES_CENTER_COLUMN, &e) != DSP_ENTRY_LISTED ||
            e.mantissa != 37073 || e.shift != 19)
            ++failures;
    /* Row 0 lists mantissas of columns 4007 to 4189, shifts from 4056. */
    if (dsp_read_entry(&tpb, 0, 4006, &e) != DSP_ENTRY_ZERO ||
        dsp_read_entry(&tpb, 0, 4007, &e) != DSP_ENTRY_SHIFT_32 ||
        dsp_read_entry(&tpb, 0, 4056, &e) != DSP_ENTRY_LISTED || e.shift != 31 ||
        dsp_read_entry(&tpb, 0, 4190, &e) != DSP_ENTRY_OVERFLOW ||
        dsp_read_entry(&tpb, DSP_INIT_TABLES_ROWS, 4100, &e) != DSP_ENTRY_OUT_OF_RANGE)
        ++failures;
    printf("row 0, column 4100: %.9g (2^3.5 * sqrt(2)/20 = %.9g)\n", value_of(0, 4100),
           pow(2.0, 3.5) * sqrt(2.0) / 20);
    printf("%s\n", failures == 0 ? "lookups agree with the tables" : "lookups FAILED");
    return failures == 0 ? 0 : 1;
}
