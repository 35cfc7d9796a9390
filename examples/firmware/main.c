/* SPDX-License-Identifier: MIT */
/* The tables as a DSP program holds them: each include file once, in this
 * one translation unit, and any entry read through the shipped reader in
 * constant time, with no index in RAM. */
#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"

#ifdef DSP_INIT_TABLES_COMPACT /* written with --layout=compact */
#include "dsp_compact_tpb0.inc"  /* init_tpb_compact: mantissas */
#include "dsp_compact_tpbp0.inc" /* init_tpbp_compact: shift counts */
#include "dsp_compact_tpmb0.inc"
#include "dsp_compact_tpmbp0.inc"
#else
#include "dsp_init_tpb0.inc"  /* init_tpb: mantissas */
#include "dsp_init_tpbp0.inc" /* init_tpbp: shift counts */
#include "dsp_init_tpmb0.inc"
#include "dsp_init_tpmbp0.inc"
#endif

static const dsp_table_set sets[2] = {DSP_TABLE_SET_TPB, DSP_TABLE_SET_TPMB};

volatile int set, row, column;    /* set by the debugger */
volatile int mantissa, shift, kind; /* read by the debugger */

int main(void)
{
    for (;;) {
        dsp_entry e;
        kind = (int)dsp_read_entry(&sets[set & 1], row, column, &e);
        mantissa = e.mantissa;
        shift = e.shift;
    }
}
