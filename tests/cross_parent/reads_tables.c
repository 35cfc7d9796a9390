/* SPDX-License-Identifier: MIT */
#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"
#include "dsp_init_tpb0.inc"
#include "dsp_init_tpbp0.inc"

int main(void)
{
    static const dsp_table_set tpb = DSP_TABLE_SET_TPB;
    dsp_entry entry;
    /* Exits 0 only when the entry at row 0, centre column, of the tpb set reads back as listed;
       otherwise exits 1. */
    return dsp_read_entry(&tpb, 0, DSP_INIT_TABLES_CENTER_COLUMN, &entry) == DSP_ENTRY_LISTED ? 0 : 1;
}
