/* SPDX-License-Identifier: MIT */
/* The shipped reader against the dump files, entry by entry: every row and
 * column of both table sets, 950,272 values, then a table of boundary
 * cases, some on a small set made by hand; in the layout the header
 * declares.  Strict C89; compiled as C++ too (reader_check.cpp includes
 * this file).
 * Usage: reader_check <folder with the dumps> */
#include <stdio.h>
#include <string.h>

#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"
#include "dump_file.h"

#define ROWS DSP_INIT_TABLES_ROWS
#define COLUMNS DSP_INIT_TABLES_COLUMNS

/* Rows 0 to 28 of a dump, decoded from little-endian bytes. */
static int dump_mantissas[ROWS][COLUMNS], dump_exponents[ROWS][COLUMNS];

static int read_dump(const char* dir, const char* name, int t[ROWS][COLUMNS])
{
    return read_dump_file(dir, name, ROWS, &t[0][0]);
}

/* Every entry of a set against its dumps; the number of values that agree. */
static long check_set(const dsp_table_set* set, const char* dir, const char* mantissa_dump,
                      const char* exponent_dump)
{
    long agree = 0;
    int r, c;
    if (!read_dump(dir, mantissa_dump, dump_mantissas) || !read_dump(dir, exponent_dump, dump_exponents))
        return -1;
    for (r = 0; r < ROWS; ++r)
        for (c = 0; c < COLUMNS; ++c) {
            dsp_entry entry;
            dsp_read_entry(set, r, c, &entry);
            agree += entry.mantissa == dump_mantissas[r][c];
            agree += -entry.shift == dump_exponents[r][c];
        }
    return agree;
}

/* A set made by hand, two rows: row 0 lists nothing; row 1 lists mantissas
 * of columns 10 to 14 and shifts of columns 12 to 14. */
#ifdef DSP_INIT_TABLES_COMPACT
static const int32_t hand_mantissas[] = {1, 2, 40000, 50000, 60000};
static const int16_t hand_mantissa_rows[][4] = {{8191, 0, -8191, 0}, {10, 14, -10, 0}};
static const uint8_t hand_shifts[] = {20, 19, 0};
static const int16_t hand_shift_rows[][4] = {{8191, 0, -8191, 0}, {12, 14, -12, 0}};
#else
static const int hand_mantissas[] = {8191, 0, 10, 14, 1, 2, 40000, 50000, 60000};
static const unsigned short hand_mantissa_rows[] = {0, 2};
static const int hand_shifts[] = {8191, 0, 12, 14, 20, 19, 0};
static const unsigned short hand_shift_rows[] = {0, 2};
#endif

int main(int argc, char** argv)
{
    static const dsp_table_set tpb = DSP_TABLE_SET_TPB, tpmb = DSP_TABLE_SET_TPMB;
    static const dsp_table_set hand = {hand_mantissas, hand_mantissa_rows, hand_shifts, hand_shift_rows};
    struct boundary {
        const char* what;
        const dsp_table_set* set;
        int row, column;
        dsp_entry_case expected;
        int mantissa, shift;
    };
    static const struct boundary cases[] = {
        {"row 0, just below the stretch", &tpb, 0, 4006, DSP_ENTRY_ZERO, 0, 32},
        {"row 0, first listed column", &tpb, 0, 4007, DSP_ENTRY_SHIFT_32, 1, 32},
        {"row 0, last mantissa-only column", &tpb, 0, 4055, DSP_ENTRY_SHIFT_32, 0, 32},
        {"row 0, first shift listed", &tpb, 0, 4056, DSP_ENTRY_LISTED, 0, 31},
        {"row 0, centre column", &tpb, 0, 4090, DSP_ENTRY_LISTED, 37073, 19},
        {"row 0, last listed column", &tpb, 0, 4189, DSP_ENTRY_LISTED, 0x719EB2AE, 0},
        {"row 0, just above the stretch", &tpb, 0, 4190, DSP_ENTRY_OVERFLOW, 0x7FFFFFFF, 32},
        {"row 28, first listed column", &tpb, 28, 4040, DSP_ENTRY_SHIFT_32, 0, 32},
        {"row 28, first shift listed", &tpb, 28, 4070, DSP_ENTRY_LISTED, 0, 31},
        {"row 28, last listed column", &tpb, 28, 4150, DSP_ENTRY_LISTED, 0, 0},
        {"row 28, just above the stretch", &tpb, 28, 4151, DSP_ENTRY_OVERFLOW, 0x7FFFFFFF, 32},
        {"second set, row 28, centre column", &tpmb, 28, 4090, DSP_ENTRY_LISTED, 52429, 18},
        {"column 0", &tpmb, 14, 0, DSP_ENTRY_ZERO, 0, 32},
        {"column 8191", &tpmb, 14, 8191, DSP_ENTRY_OVERFLOW, 0x7FFFFFFF, 32},
        {"a row with nothing listed", &hand, 0, 100, DSP_ENTRY_ZERO, 0, 32},
        {"hand row, first listed column", &hand, 1, 10, DSP_ENTRY_SHIFT_32, 1, 32},
        {"hand row, mantissa only", &hand, 1, 11, DSP_ENTRY_SHIFT_32, 2, 32},
        {"hand row, first shift", &hand, 1, 12, DSP_ENTRY_LISTED, 40000, 20},
        {"hand row, last column", &hand, 1, 14, DSP_ENTRY_LISTED, 60000, 0},
        {"hand row, above", &hand, 1, 15, DSP_ENTRY_OVERFLOW, 0x7FFFFFFF, 32},
        {"hand row, below", &hand, 1, 9, DSP_ENTRY_ZERO, 0, 32},
    };
    long agree, wanted = 2L * 2 * ROWS * COLUMNS;
    int failures = 0;
    unsigned k;
    if (argc != 2) {
        fprintf(stderr, "usage: reader_check <folder with the dumps>\n");
        return 2;
    }
    agree = check_set(&tpb, argv[1], "tpb0.dmp", "tpbp0.dmp");
    agree += check_set(&tpmb, argv[1], "tpmb0.dmp", "tpmbp0.dmp");
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const struct boundary* b = &cases[k];
        dsp_entry entry;
        const dsp_entry_case got = dsp_read_entry(b->set, b->row, b->column, &entry);
        /* "0" stands for any mantissa where only the case and shift matter */
        if (got != b->expected || entry.shift != b->shift ||
            (b->mantissa != 0 && entry.mantissa != b->mantissa) ||
            (b->expected == DSP_ENTRY_ZERO && entry.mantissa != 0)) {
            printf("%s: case %d, mantissa %ld, shift %d\n", b->what, (int)got, (long)entry.mantissa, entry.shift);
            ++failures;
        }
    }
    printf("%ld of %ld values agree with the dumps; %d of %u boundary cases fail\n", agree, wanted,
           failures, (unsigned)(sizeof cases / sizeof cases[0]));
    return agree == wanted && failures == 0 ? 0 : 1;
}
