/* SPDX-License-Identifier: MIT */
/* The tables as a DSP program holds them: each include file once, in this
 * one translation unit, and a lookup of one row and column. */
#include "dsp_init_tpb0.inc"  /* init_tpb: mantissas */
#include "dsp_init_tpbp0.inc" /* init_tpbp: shift counts */
#include "dsp_init_tpmb0.inc"
#include "dsp_init_tpmbp0.inc"

#define ROWS 29

/* The value listed for column c of row r of a sparse array, or 0 when the
 * column lies outside the row's stretch.  An empty row ("8191,   0, ")
 * holds no values: lo > hi. */
static int lookup(const int* a, int r, int c)
{
    int k;
    for (k = 0; k < r; ++k)
        a += 2 + (a[0] <= a[1] ? a[1] - a[0] + 1 : 0);
    return c < a[0] || c > a[1] ? 0 : a[2 + (c - a[0])];
}

volatile int row, column, result; /* set and read by the debugger */

int main(void)
{
    for (;;)
        result = lookup(init_tpb, row, column) + lookup(init_tpbp, row, column) +
                 lookup(init_tpmb, row, column) + lookup(init_tpmbp, row, column);
}
