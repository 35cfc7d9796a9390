/* SPDX-License-Identifier: MIT */
/* The reader given rows and columns outside the tables, built with
 * AddressSanitizer: every such lookup says DSP_ENTRY_OUT_OF_RANGE, gives
 * mantissa 0 and shift 32, and reads no byte outside the arrays (the
 * sanitizer ends the program if it does).  The corners just inside stay
 * ordinary entries.  A row that lists nothing reads as zero at its corners
 * too: column 8191 lies above such a row's hi, yet is no overflow. */
#include <limits.h>
#include <stdio.h>

#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"

/* A set in which row 1 lists the centre column alone, and every other row
 * nothing, written as the generator writes such a row: lo 8191, hi 0, no
 * values.  Row 1's line follows row 0's, as lines follow one another in the
 * generator's arrays (one that ended at an empty row's hi would have GCC
 * warn of reads past it on paths the reader never takes). */
static const int sparse_lines[] = {8191, 0, DSP_INIT_TABLES_CENTER_COLUMN, DSP_INIT_TABLES_CENTER_COLUMN, 1};
static const unsigned short sparse_row_starts[DSP_INIT_TABLES_ROWS] = {0, 2};

/* Reads row and column of set into *e, first filled with values the reader
 * never gives, so that a field it leaves unwritten shows. */
static dsp_entry_case lookup(const dsp_table_set* set, int row, int column, dsp_entry* e)
{
    e->mantissa = 0x5A5A5A5A;
    e->shift = -1;
    return dsp_read_entry(set, row, column, e);
}

int main(void)
{
    static const dsp_table_set sets[2] = {DSP_TABLE_SET_TPB, DSP_TABLE_SET_TPMB};
    static const dsp_table_set sparse = {sparse_lines, sparse_row_starts, sparse_lines, sparse_row_starts};
    static const int bad_rows[] = {-1, DSP_INIT_TABLES_ROWS, DSP_INIT_TABLES_ROWS + 1, 32, 33, 65535, 65536,
                                   INT_MAX, INT_MIN, -DSP_INIT_TABLES_ROWS};
    static const int bad_columns[] = {-1, DSP_INIT_TABLES_COLUMNS, DSP_INIT_TABLES_COLUMNS + 1, 65536,
                                      INT_MAX, INT_MIN, -DSP_INIT_TABLES_COLUMNS};
    static const int good_rows[] = {0, DSP_INIT_TABLES_ROWS - 1};
    static const int good_columns[] = {0, DSP_INIT_TABLES_CENTER_COLUMN, DSP_INIT_TABLES_COLUMNS - 1};
    const unsigned n_bad_rows = sizeof bad_rows / sizeof bad_rows[0];
    const unsigned n_bad_columns = sizeof bad_columns / sizeof bad_columns[0];
    unsigned s, i, j, lookups = 0;
    int failures = 0;
    for (s = 0; s < 2; ++s) {
        /* Each bad row with every column, good or bad; each bad column with
         * every good row; then the good corners. */
        for (i = 0; i < n_bad_rows; ++i) {
            for (j = 0; j < n_bad_columns + 3; ++j) {
                const int column = j < n_bad_columns ? bad_columns[j] : good_columns[j - n_bad_columns];
                dsp_entry e;
                ++lookups;
                if (lookup(&sets[s], bad_rows[i], column, &e) != DSP_ENTRY_OUT_OF_RANGE ||
                    e.mantissa != 0 || e.shift != 32) {
                    printf("set %u, row %d, column %d: not out of range\n", s, bad_rows[i], column);
                    ++failures;
                }
            }
        }
        for (i = 0; i < 2; ++i)
            for (j = 0; j < n_bad_columns; ++j) {
                dsp_entry e;
                ++lookups;
                if (lookup(&sets[s], good_rows[i], bad_columns[j], &e) != DSP_ENTRY_OUT_OF_RANGE ||
                    e.mantissa != 0 || e.shift != 32) {
                    printf("set %u, row %d, column %d: not out of range\n", s, good_rows[i], bad_columns[j]);
                    ++failures;
                }
            }
        for (i = 0; i < 2; ++i)
            for (j = 0; j < 3; ++j) {
                dsp_entry e;
                if (lookup(&sets[s], good_rows[i], good_columns[j], &e) == DSP_ENTRY_OUT_OF_RANGE) {
                    printf("set %u, row %d, column %d: taken as out of range\n", s, good_rows[i],
                           good_columns[j]);
                    ++failures;
                }
            }
    }
    /* The corners of rows that list nothing (rows 0 and 28 of the sparse
     * set): zero, mantissa 0, shift 32. */
    for (i = 0; i < 2; ++i)
        for (j = 0; j < 3; ++j) {
            dsp_entry e;
            if (lookup(&sparse, good_rows[i], good_columns[j], &e) != DSP_ENTRY_ZERO || e.mantissa != 0 ||
                e.shift != 32) {
                printf("empty row %d, column %d: not zero\n", good_rows[i], good_columns[j]);
                ++failures;
            }
        }
    printf("%u lookups out of range, %d failures\n", lookups, failures);
    return failures == 0 ? 0 : 1;
}
