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
 * The layout of the arrays is the one dsp_init_tables.h declares, chosen
 * when they were generated: arrays of int (the default), whose values need
 * 32 bits, so that this header refuses to compile where int has another
 * width; or with --layout=compact (DSP_INIT_TABLES_COMPACT), arrays of
 * <stdint.h>'s fixed-width types, which any int of 16 bits or more reads.
 * The calls, the cases and the values are the same in both; the mantissa
 * is an int32_t in the compact layout. */
#ifndef DSP_INIT_TABLES_READER_H
#define DSP_INIT_TABLES_READER_H

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define DSP_READER_FUNCTION static inline
#elif defined(__GNUC__)
#define DSP_READER_FUNCTION static __inline__
#else
#define DSP_READER_FUNCTION static
#endif

#ifdef DSP_INIT_TABLES_COMPACT
#include <stdint.h>
#else
#include <limits.h>
#if INT_MAX != 2147483647
#error "dsp_init_tables_reader.h: the tables' arrays need an int of 32 bits, which this compiler's int is not"
#endif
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

#ifdef DSP_INIT_TABLES_COMPACT
/* A table set: its mantissa array and its exponent array (whose values are
 * shift counts), each with its rows: a row's first and last listed column
 * (lo, hi), then where the values of columns lo to hi start in the array,
 * less lo, and 0 (four to a row, so that a row is found with a shift). */
typedef struct {
    const int32_t* mantissas;
    const int16_t (*mantissa_rows)[4];
    const uint8_t* shifts;
    const int16_t (*shift_rows)[4];
} dsp_table_set;

/* The two sets, as initialisers: scale sqrt(2)/20 (init_tpb_compact,
 * init_tpbp_compact) and scale 0.2 (init_tpmb_compact, init_tpmbp_compact). */
#define DSP_TABLE_SET_TPB {init_tpb_compact, init_tpb_compact_rows, init_tpbp_compact, init_tpbp_compact_rows}
#define DSP_TABLE_SET_TPMB {init_tpmb_compact, init_tpmb_compact_rows, init_tpmbp_compact, init_tpmbp_compact_rows}

/* An entry: the value is mantissa * 2^-shift. */
typedef struct {
    int32_t mantissa;
    int shift;
} dsp_entry;
#else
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
#endif

/* A row of an array, as the reader takes it: in the int layout, where its
 * line begins in the array (lo, hi, then the values); in the compact
 * layout, its entry of the rows (lo, hi, and where its values start, less
 * lo).  Either way line[0] is lo, line[1] hi, and the value of column c is
 * DSP_READER_VALUE(array, line, c). */
#ifdef DSP_INIT_TABLES_COMPACT
typedef const int16_t* dsp_reader_line;
#define DSP_READER_LINE(array, rows, row) ((rows)[row])
#define DSP_READER_VALUE(array, line, c) ((array)[(line)[2] + (c)])
#else
typedef const int* dsp_reader_line;
#define DSP_READER_LINE(array, rows, row) ((array) + (rows)[row])
#define DSP_READER_VALUE(array, line, c) ((line)[2 + ((c) - (line)[0])])
#endif

/* Reads the entry of row (0 to 28) and column (0 to 8191) of set into
 * *entry and gives its case.  Each array has a line per row: lo, hi, and
 * the values of columns lo to hi; the exponent array's stretch never
 * starts before the mantissa array's, and both end at the same column.  A
 * row or column outside the tables reads nothing (compilers make each pair
 * of compares one unsigned compare). */
DSP_READER_FUNCTION dsp_entry_case dsp_read_entry(const dsp_table_set* set, int row, int column,
                                                  dsp_entry* entry)
{
    dsp_reader_line m;
    dsp_reader_line e;
    entry->shift = 32;
    if (row < 0 || row >= DSP_READER_ROWS || column < 0 || column >= DSP_READER_COLUMNS) {
        entry->mantissa = 0;
        return DSP_ENTRY_OUT_OF_RANGE;
    }
    m = DSP_READER_LINE(set->mantissas, set->mantissa_rows, row);
    if (m[0] > m[1] || column < m[0]) {
        entry->mantissa = 0;
        return DSP_ENTRY_ZERO;
    }
    if (column > m[1]) {
        entry->mantissa = 0x7FFFFFFF;
        return DSP_ENTRY_OVERFLOW;
    }
    entry->mantissa = DSP_READER_VALUE(set->mantissas, m, column);
    e = DSP_READER_LINE(set->shifts, set->shift_rows, row);
    if (e[0] <= e[1] && column >= e[0] && column <= e[1]) {
        entry->shift = DSP_READER_VALUE(set->shifts, e, column);
        return DSP_ENTRY_LISTED;
    }
    return DSP_ENTRY_SHIFT_32;
}

#ifdef __cplusplus
}
#endif

#endif
