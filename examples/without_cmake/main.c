/* SPDX-License-Identifier: MIT */
/* Reads the centre column of row 0 through the shipped reader. */
#include <stdio.h>

#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"

int main(void)
{
    static const dsp_table_set tpb = DSP_TABLE_SET_TPB;
    dsp_entry e;
    dsp_read_entry(&tpb, 0, DSP_INIT_TABLES_CENTER_COLUMN, &e);
    printf("row 0, column %d: %ld * 2^-%d\n", DSP_INIT_TABLES_CENTER_COLUMN, (long)e.mantissa, e.shift);
    return e.mantissa == 37073 && e.shift == 19 ? 0 : 1;
}
