/* SPDX-License-Identifier: MIT */
/* A program that only links the library: it finds the header and the
 * reader through it, and reads the centre column of both sets. */
#include <stdio.h>

#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"

int main(void)
{
    static const dsp_table_set tpb = DSP_TABLE_SET_TPB, tpmb = DSP_TABLE_SET_TPMB;
    dsp_entry a, b;
    dsp_read_entry(&tpb, 0, DSP_INIT_TABLES_CENTER_COLUMN, &a);
    dsp_read_entry(&tpmb, 28, DSP_INIT_TABLES_CENTER_COLUMN, &b);
    printf("centre: %d >> %d, %d >> %d\n", a.mantissa, a.shift, b.mantissa, b.shift);
    return a.mantissa == 37073 && a.shift == 19 && b.mantissa == 52429 && b.shift == 18 ? 0 : 1;
}
