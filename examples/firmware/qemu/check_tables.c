/* SPDX-License-Identifier: MIT */
/* The tables as the target reads them: every entry of the four tables, read
 * through the shipped reader from the arrays compiled into this image, is
 * compared with the dump files the generator wrote, read from the host
 * through semihosting (QEMU's working folder).  Prints one line, led by
 * the target's name (FIRMWARE_TARGET, which the build defines), and ends
 * with status 0 only if all agree. */
#include <stdio.h>

#ifndef FIRMWARE_TARGET
#error "FIRMWARE_TARGET, the target's name as a string, is not defined"
#endif

#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"

#ifdef DSP_INIT_TABLES_COMPACT /* written with --layout=compact */
#include "dsp_compact_tpb0.inc"
#include "dsp_compact_tpbp0.inc"
#include "dsp_compact_tpmb0.inc"
#include "dsp_compact_tpmbp0.inc"
#else
#include "dsp_init_tpb0.inc"
#include "dsp_init_tpbp0.inc"
#include "dsp_init_tpmb0.inc"
#include "dsp_init_tpmbp0.inc"
#endif

#define COLUMNS DSP_INIT_TABLES_COLUMNS

/* One row of a dump, as little-endian bytes. */
static unsigned char bytes[COLUMNS * 4];

/* The entry at column c of the row in bytes. */
static long dumped(int c)
{
    const unsigned long u = (unsigned long)bytes[4 * c] | (unsigned long)bytes[4 * c + 1] << 8 |
                            (unsigned long)bytes[4 * c + 2] << 16 | (unsigned long)bytes[4 * c + 3] << 24;
    return u < 0x80000000UL ? (long)u : -(long)(0xFFFFFFFFUL - u) - 1;
}

/* Compares one table of a set, mantissas or (negated) shifts, with its
 * dump; the number of entries that agree, or -1 if the dump is unreadable. */
static long check_table(const dsp_table_set* set, const char* dump, int shifts)
{
    long agree = 0;
    int r, c;
    FILE* f = fopen(dump, "rb");
    if (f == NULL) {
        printf("cannot open %s\n", dump);
        return -1;
    }
    for (r = 0; r < DSP_INIT_TABLES_ROWS; ++r) {
        if (fread(bytes, 1, sizeof bytes, f) != sizeof bytes) {
            printf("%s ends at row %d\n", dump, r);
            fclose(f);
            return -1;
        }
        for (c = 0; c < COLUMNS; ++c) {
            dsp_entry e;
            dsp_read_entry(set, r, c, &e);
            agree += (shifts ? -(long)e.shift : (long)e.mantissa) == dumped(c);
        }
    }
    fclose(f);
    return agree;
}

int main(void)
{
    static const dsp_table_set tpb = DSP_TABLE_SET_TPB, tpmb = DSP_TABLE_SET_TPMB;
    const long entries = 4L * DSP_INIT_TABLES_ROWS * COLUMNS;
    long agree = 0;
    const long counts[4] = {check_table(&tpb, "tpb0.dmp", 0), check_table(&tpb, "tpbp0.dmp", 1),
                            check_table(&tpmb, "tpmb0.dmp", 0), check_table(&tpmb, "tpmbp0.dmp", 1)};
    int k;
    for (k = 0; k < 4; ++k)
        agree += counts[k] < 0 ? 0 : counts[k];
    printf(FIRMWARE_TARGET ": %ld of %ld entries of the four tables agree with the dumps\n", agree,
           entries);
    return agree == entries ? 0 : 1;
}
