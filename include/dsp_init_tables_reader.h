/* SPDX-License-Identifier: MIT */
/* dsp_init_tables_reader.h: any entry of a table set, read from the sparse
 * arrays of the include files in constant time, with no RAM, no allocation
 * and no C library.  C89 or later, or C++.
 *
 * Include it after dsp_init_tables.h (written by dsp_init_tables --header),
 * which declares the arrays and where each of their rows starts:
 *
 *     #include "dsp_init_tables.h"
 *     #include "dsp_init_tables_reader.h"
 *
 *     static const dsp_table_set tpb = DSP_TABLE_SET_TPB;
 *     dsp_entry entry;
 *     switch (dsp_read_entry(&tpb, row, column, &entry)) { ... }
 *
 * The entry of row r (0 to 28), column c (0 to 8191) stands for the value
 * mantissa * 2^-shift, and lies in one of four cases, or a fifth:
 *   DSP_ENTRY_ZERO      below the row's listed stretch: the value is 0 for
 *                       all purposes (mantissa 0, shift 32);
 *   DSP_ENTRY_LISTED    mantissa and shift both listed: the mantissa has at
 *                       least 15 significant bits, shift 0 to 31;
 *   DSP_ENTRY_SHIFT_32  the mantissa listed, its shift not: the value was
 *                       too small to normalise, the shift is 32;
 *   DSP_ENTRY_OVERFLOW  above the stretch: the value does not fit in 32
 *                       bits; mantissa 0x7FFFFFFF, shift 32, as the dumps
 *                       hold it: saturate, or refuse the input;
 *   DSP_ENTRY_OUT_OF_RANGE  row or column outside the tables (a negative
 *                       one too): nothing is read, the entry is mantissa
 *                       0, shift 32.
 * A row with nothing listed reads as zero in every column.  The mantissa
 * and shift given are those of the dump files, entry for entry.
 *
 * The arrays are of int, and their values need 32 bits: the header refuses
 * to compile where int has another width. */
#ifndef DSP_INIT_TABLES_READER_H
#define DSP_INIT_TABLES_READER_H

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define DSP_READER_FUNCTION static inline
#elif defined(__GNUC__)
#define DSP_READER_FUNCTION static __inline__
#else
#define DSP_READER_FUNCTION static
#endif

#include <limits.h>
#if INT_MAX != 2147483647
#error "dsp_init_tables_reader.h: the tables' arrays need an int of 32 bits, which this compiler's int is not"
#endif

/* The tables' shape, from dsp_init_tables.h when it comes first. */
#ifdef DSP_INIT_TABLES_ROWS
#define DSP_READER_ROWS DSP_INIT_TABLES_ROWS
#define DSP_READER_COLUMNS DSP_INIT_TABLES_COLUMNS
#else
#define DSP_READER_ROWS 29
#define DSP_READER_COLUMNS 8192
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The case of an entry; see above. */
typedef enum {
    DSP_ENTRY_ZERO,
    DSP_ENTRY_LISTED,
    DSP_ENTRY_SHIFT_32,
    DSP_ENTRY_OVERFLOW,
    DSP_ENTRY_OUT_OF_RANGE
} dsp_entry_case;

/* A table set: its mantissa array and its exponent array (whose values are
 * shift counts), each with the start of each row's line. */
typedef struct {
    const int* mantissas;
    const unsigned short* mantissa_rows;
    const int* shifts;
    const unsigned short* shift_rows;
} dsp_table_set;

/* The two sets, as initialisers: scale sqrt(2)/20 (init_tpb, init_tpbp)
 * and scale 0.2 (init_tpmb, init_tpmbp). */
#define DSP_TABLE_SET_TPB {init_tpb, init_tpb_row_starts, init_tpbp, init_tpbp_row_starts}
#define DSP_TABLE_SET_TPMB {init_tpmb, init_tpmb_row_starts, init_tpmbp, init_tpmbp_row_starts}

/* An entry: the value is mantissa * 2^-shift. */
typedef struct {
    int mantissa;
    int shift;
} dsp_entry;

/* Reads the entry of row (0 to 28) and column (0 to 8191) of set into
 * *entry and gives its case.  A row's line is lo, hi, then the values of
 * columns lo to hi; the exponent array's stretch never starts before the
 * mantissa array's, and both end at the same column.  A row or column
 * outside the tables reads nothing (compilers make each pair of compares one
 * unsigned compare). */
DSP_READER_FUNCTION dsp_entry_case dsp_read_entry(const dsp_table_set* set, int row, int column,
                                                  dsp_entry* entry)
{
    const int* m;
    const int* e;
    entry->shift = 32;
    if (row < 0 || row >= DSP_READER_ROWS || column < 0 || column >= DSP_READER_COLUMNS) {
        entry->mantissa = 0;
        return DSP_ENTRY_OUT_OF_RANGE;
    }
    m = set->mantissas + set->mantissa_rows[row];
    e = set->shifts + set->shift_rows[row];
    if (m[0] > m[1] || column < m[0]) {
        entry->mantissa = 0;
        return DSP_ENTRY_ZERO;
    }
    if (column > m[1]) {
        entry->mantissa = 0x7FFFFFFF;
        return DSP_ENTRY_OVERFLOW;
    }
    entry->mantissa = m[2 + (column - m[0])];
    if (e[0] <= e[1] && column >= e[0] && column <= e[1]) {
        entry->shift = e[2 + (column - e[0])];
        return DSP_ENTRY_LISTED;
    }
    return DSP_ENTRY_SHIFT_32;
}

#ifdef __cplusplus
}
#endif

#endif
